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

std::optional<LastSentRecord> LastSentRecordFor(const MessageFields& fields) {
    if (fields.SourceFile.empty()) return std::nullopt;
    const std::optional<FileStatus> attributes = StatusOf(fields.SourceFile);
    if (!attributes) return std::nullopt;
    LastSentRecord record;
    record.LastModified = static_cast<std::uint64_t>(attributes->lastWriteTicks);
    record.FileSize = static_cast<std::uint32_t>(attributes->size & 0xFFFF'FFFFu);
    record.FilePath = fields.SourceFile;
    record.MailSubject = fields.MailSubject;
    record.MailFrom = fields.MailFrom;
    return record;
}

bool LastSentRecordMatches(const std::optional<LastSentRecord>& stored, const MessageFields& fields) {
    if (!stored) return false;
    const std::optional<LastSentRecord> current = LastSentRecordFor(fields);
    return current && current->LastModified == stored->LastModified && current->FileSize == stored->FileSize &&
           SamePath(current->FilePath, stored->FilePath) && current->MailSubject == stored->MailSubject &&
           current->MailFrom == stored->MailFrom;
}

bool WriteLastSentRecord(const std::string& hiveLocation, const MessageFields& fields) {
    if (hiveLocation.empty()) return false;
    const std::optional<LastSentRecord> record = LastSentRecordFor(fields);
    if (!record) return false;
    // Through Update: the window's settings saver may be writing the same hive on its own thread.
    return SettingsHive(hiveLocation).Update([&](SettingsKeys& hive) {
        WriteSettings<LastSentRecord>(kLastSentSettings, hive, kLastSentKey, *record);
        return true;
    });
}

SentHistory::SentHistory(bool unchanged, bool withRecord, std::string hiveLocation, std::string sentFilePath,
                         MessageFields fields)
    : unchanged_(unchanged),
      withRecord_(withRecord),
      hiveLocation_(std::move(hiveLocation)),
      sentFilePath_(std::move(sentFilePath)),
      fields_(std::move(fields)) {}

SentHistory SentHistory::ForMessage(std::string hiveLocation, std::string sentFilePath, const MessageFields& fields) {
    const bool unchanged = LastSentRecordMatches(ReadLastSentRecord(hiveLocation), fields);
    return SentHistory(unchanged, true, std::move(hiveLocation), std::move(sentFilePath), fields);
}

SentHistory SentHistory::Declared(bool unchanged, std::string sentFilePath) {
    // Without a record the file is the caller's: it is never deleted here.
    return SentHistory(unchanged, false, std::string(), std::move(sentFilePath), MessageFields{});
}

std::string SentHistory::SkippedAddressesPath(bool skipLastSentEmails) const {
    return skipLastSentEmails && unchanged_ ? sentFilePath_ : std::string();
}

void SentHistory::BeforeSession() const {
    if (withRecord_ && !unchanged_ && !sentFilePath_.empty()) RemoveFile(sentFilePath_);
}

void SentHistory::AfterSessionStarted() const {
    if (withRecord_ && !unchanged_) WriteLastSentRecord(hiveLocation_, fields_);
}

}  // namespace quillpost
