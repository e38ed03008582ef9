#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/envelope.h"
#include "platform/setting.h"

namespace quillpost {

// The settings key of the record of the message last sent.
inline constexpr std::string_view kLastSentKey = "Software\\Quillpost\\LastSent";

// The message last sent, as the settings hive keeps it under kLastSentKey.
struct LastSentRecord {
    std::uint64_t lastModified = 0;  // the source's last-write time in 100-ns ticks since 1601-01-01 UTC
    std::uint32_t fileSize = 0;      // the low 32 bits of the source's size
    std::string filePath;
    std::string mailSubject;
    std::string mailFrom;  // as typed, not the parsed address

    bool operator==(const LastSentRecord&) const = default;
};

// Its values under kLastSentKey, in the order they are written.
inline constexpr Setting<LastSentRecord> kLastSentSettings[] = {
    StoredSetting<&LastSentRecord::lastModified>("LastModified"),
    StoredSetting<&LastSentRecord::fileSize>("FileSize"),
    StoredSetting<&LastSentRecord::filePath>("FilePath"),
    StoredSetting<&LastSentRecord::mailSubject>("MailSubject"),
    StoredSetting<&LastSentRecord::mailFrom>("MailFrom"),
};

// The record stored in the settings hive at hiveLocation (see SettingsHive):
// nullopt when the hive cannot be read, a value is missing, LastModified is not
// exactly 8 bytes or FileSize not exactly 4.
std::optional<LastSentRecord> ReadLastSentRecord(const std::string& hiveLocation);
// The record describing the message now; nullopt when the source file's
// attributes cannot be read.
std::optional<LastSentRecord> LastSentRecordFor(const MessageDraft& draft);
// Whether the stored record describes the message now: every value equal,
// letter case counting, but the path compares as the system compares file
// names (SamePath).
bool LastSentRecordMatches(const std::optional<LastSentRecord>& stored, const MessageDraft& draft);
// Stores the record of the message now: LastModified as 8 bytes, low 32 bits
// first. Nothing is written when the source's attributes cannot be read or
// the hive cannot be saved; returns whether it was written.
bool WriteLastSentRecord(const std::string& hiveLocation, const MessageDraft& draft);

// The two stores that let a later send skip the addresses already sent for
// the same message: the sent-addresses file and the last-sent record. Decided
// once, before the envelope is built; applied when the session starts.
class SentHistory {
public:
    // The window's history: the message is unchanged when the hive's record
    // matches it. An empty sentFilePath means no addresses are read, deleted
    // or recorded; an empty hiveLocation means no record is read or written.
    static SentHistory ForMessage(std::string hiveLocation, std::string sentFilePath, const MessageDraft& draft);
    // A history without a record, where the caller says whether the message
    // counts as the one the file was written for (the command line's
    // --skip-sent): the file is then never deleted.
    static SentHistory Declared(bool unchanged, std::string sentFilePath);

    bool MessageUnchanged() const { return unchanged_; }
    const std::string& SentFilePath() const { return sentFilePath_; }

    // The file whose addresses this send leaves out: the sent-addresses file
    // when skipping is on and the message is unchanged; else empty.
    std::string SkippedAddressesPath(bool skipLastSentEmails) const;

    // Before the session starts: a changed message starts a new list, so the
    // file is deleted. A file that cannot be deleted is not reported.
    void BeforeSession() const;
    // Once the session runs: a changed message's record is written (whether
    // or not the send will succeed).
    void AfterSessionStarted() const;

private:
    SentHistory(bool unchanged, bool withRecord, std::string hiveLocation, std::string sentFilePath,
                MessageDraft draft);

    bool unchanged_;
    bool withRecord_;  // false: Declared, the file is never deleted and no record kept
    std::string hiveLocation_;
    std::string sentFilePath_;
    MessageDraft draft_;
};

}  // namespace quillpost
