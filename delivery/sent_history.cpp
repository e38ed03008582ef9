#include "delivery/sent_history.h"

#include <utility>

#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/settings_hive.h"

namespace quillpost {

std::optional<LastSentRecord> ReadLastSentRecord(const std::string& hiveLocation) {
    std::optional<LastSentRecord> found;
    SettingsHive(hiveLocation).Read([&](const SettingsKeys& hive) {
        LastSentRecord record;
        if (ReadSettings<LastSentRecord>(kLastSentSettings, hive, kLastSentKey, record)) found = std::move(record);
    });
    return found;
}

std::optional<LastSentRecord> LastSentRecordFor(const MessageDraft& draft) {
    if (draft.sourcePath.empty()) return std::nullopt;
    const std::optional<FileStatus> attributes = StatusOf(draft.sourcePath);
    if (!attributes) return std::nullopt;
    LastSentRecord record;
    record.lastModified = static_cast<std::uint64_t>(attributes->lastWriteTicks);
    record.fileSize = static_cast<std::uint32_t>(attributes->size & 0xFFFF'FFFFu);
    record.filePath = draft.sourcePath;
    record.mailSubject = draft.subject;
    record.mailFrom = draft.from;
    return record;
}

bool LastSentRecordMatches(const std::optional<LastSentRecord>& stored, const MessageDraft& draft) {
    if (!stored) return false;
    const std::optional<LastSentRecord> current = LastSentRecordFor(draft);
    return current && current->lastModified == stored->lastModified && current->fileSize == stored->fileSize &&
           SamePath(current->filePath, stored->filePath) && current->mailSubject == stored->mailSubject &&
           current->mailFrom == stored->mailFrom;
}

bool WriteLastSentRecord(const std::string& hiveLocation, const MessageDraft& draft) {
    if (hiveLocation.empty()) return false;
    const std::optional<LastSentRecord> record = LastSentRecordFor(draft);
    if (!record) return false;
    // Through Update: the window's settings saver may be writing the same hive on its own thread.
    return SettingsHive(hiveLocation).Update([&](SettingsKeys& hive) {
        WriteSettings<LastSentRecord>(kLastSentSettings, hive, kLastSentKey, *record);
        return true;
    });
}

SentHistory::SentHistory(bool unchanged, bool withRecord, std::string hiveLocation, std::string sentFilePath,
                         MessageDraft draft)
    : unchanged_(unchanged),
      withRecord_(withRecord),
      hiveLocation_(std::move(hiveLocation)),
      sentFilePath_(std::move(sentFilePath)),
      draft_(std::move(draft)) {}

SentHistory SentHistory::ForMessage(std::string hiveLocation, std::string sentFilePath, const MessageDraft& draft) {
    const bool unchanged = LastSentRecordMatches(ReadLastSentRecord(hiveLocation), draft);
    return SentHistory(unchanged, true, std::move(hiveLocation), std::move(sentFilePath), draft);
}

SentHistory SentHistory::Declared(bool unchanged, std::string sentFilePath) {
    // Without a record the file is the caller's: it is never deleted here.
    return SentHistory(unchanged, false, std::string(), std::move(sentFilePath), MessageDraft{});
}

std::string SentHistory::SkippedAddressesPath(bool skipLastSentEmails) const {
    return skipLastSentEmails && unchanged_ ? sentFilePath_ : std::string();
}

void SentHistory::BeforeSession() const {
    // An unchanged message keeps its file, so addresses appended later join those already listed.
    if (withRecord_ && !unchanged_ && !sentFilePath_.empty()) RemoveFile(sentFilePath_);
}

void SentHistory::AfterSessionStarted() const {
    if (withRecord_ && !unchanged_) WriteLastSentRecord(hiveLocation_, draft_);
}

}  // namespace quillpost
