#include <gtest/gtest.h>

#include <functional>

#include "delivery/sent_history.h"
#include "platform/hive_file.h"
#include "platform/path.h"
#include "platform/settings_hive.h"
#include "tests/support/file_time.h"
#include "tests/support/settings_place.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

// 2027-01-15 08:00:00 UTC and 123,456,700 ns, in file-time ticks.
constexpr time_t kSeconds = 1'800'000'000;
// A multiple of 100, so it converts to whole ticks without rounding.
constexpr long kNanoseconds = 123'456'700;
// File time counts steps of 100 ns from 1601, and 11,644,473,600 seconds lie between then and
// 1970. The fraction of 123,456,700 ns becomes 1,234,567 ticks.
constexpr std::uint64_t kTicks = (1'800'000'000ull + 11'644'473'600ull) * 10'000'000ull + 1'234'567ull;

// A failed ASSERT returns from this helper only; the calling test is marked as failed but goes on.
void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
    ASSERT_TRUE(SetLastWriteTime(path, seconds, nanoseconds));
}

class LastSent : public ::testing::Test {
protected:
    void SetUp() override { SetModified(fields_.sourcePath, kSeconds, kNanoseconds); }

    TempDir dir_;
    SettingsPlace settings_;
    std::string hive_ = settings_.Location();
    std::string sentFile_ = dir_.Write("SentEmails.txt", "a@x.test\r\n");
    MessageDraft fields_ = [this] {
        MessageDraft draft;
        draft.sourcePath = dir_.Write("news.html", "<p>twelve bytes");
        draft.subject = "Spring News";
        draft.from = "Ann <ann@x.test>";
        draft.to = "b@x.test";
        return draft;
    }();
};

TEST_F(LastSent, RecordIsStoredAsTheRegistryKeepsIt) {
    ASSERT_TRUE(WriteLastSentRecord(hive_, fields_));
    ASSERT_TRUE(SettingsHive(hive_).Read([&](const SettingsKeys& stored) {
        const std::optional<HiveValue> modified = stored.Value("Software\\Quillpost\\LastSent", "LastModified");
        ASSERT_TRUE(modified);
        EXPECT_EQ(modified->type, static_cast<uint32_t>(HiveType::Binary));
        std::string expected;
        for (int i = 0; i < 8; ++i) expected += static_cast<char>((kTicks >> (8 * i)) & 0xFF);
        EXPECT_EQ(modified->data, expected);  // low 32 bits first, each low byte first
        EXPECT_EQ(stored.ReadNumber(kLastSentKey, "FileSize"), 15u);
        EXPECT_EQ(stored.ReadText(kLastSentKey, "FilePath"), fields_.sourcePath);
        EXPECT_EQ(stored.ReadText(kLastSentKey, "MailSubject"), "Spring News");
        EXPECT_EQ(stored.ReadText(kLastSentKey, "MailFrom"), "Ann <ann@x.test>");
    }));

    const std::optional<LastSentRecord> record = ReadLastSentRecord(hive_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lastModified, kTicks);
    EXPECT_EQ(record, LastSentRecordFor(fields_));
}

TEST_F(LastSent, MatchingRules) {
    struct Case {
        std::string name;
        std::function<void(MessageDraft&)> change;  // after the record was written
        bool matches;
    };
    const Case cases[] = {
        {"the same message", [](MessageDraft&) {}, true},
        {"other recipients and a changed body of the same size and time",
         [&](MessageDraft& f) {
             f.to = "z@x.test";
             f.bcc = "y@x.test";
             dir_.Write("news.html", "<p>TWELVE BYTES");
             SetModified(f.sourcePath, kSeconds, kNanoseconds);
         },
         true},
        {"a subject differing only in letter case", [](MessageDraft& f) { f.subject = "spring news"; }, false},
        {"another From text for the same address", [](MessageDraft& f) { f.from = "ann@x.test"; }, false},
        {"the source saved again", [](MessageDraft& f) { SetModified(f.sourcePath, kSeconds, kNanoseconds + 100); },
         false},
        {"another size",
         [&](MessageDraft& f) {
             dir_.Write("news.html", "<p>thirteen bytes");
             SetModified(f.sourcePath, kSeconds, kNanoseconds);
         },
         false},
        // Exactly on POSIX, without regard to letter case on Windows.
        {"the path in other letter case (paths compare as the system does)",
         [&](MessageDraft& f) {
             f.sourcePath = dir_.Write("NEWS.html", "<p>twelve bytes");
             SetModified(f.sourcePath, kSeconds, kNanoseconds);
         },
         SamePath("news.html", "NEWS.html")},
        {"a source that is gone", [](MessageDraft& f) { std::remove(f.sourcePath.c_str()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageDraft current = fields_;
        SetModified(current.sourcePath, kSeconds, kNanoseconds);
        dir_.Write("news.html", "<p>twelve bytes");
        SetModified(fields_.sourcePath, kSeconds, kNanoseconds);
        ASSERT_TRUE(WriteLastSentRecord(hive_, fields_));
        c.change(current);
        EXPECT_EQ(LastSentRecordMatches(ReadLastSentRecord(hive_), current), c.matches);
    }
}

TEST_F(LastSent, DamagedOrMissingRecordDoesNotMatch) {
    struct Case {
        std::string name;
        std::function<void(HiveFile&)> damage;
    };
    const Case cases[] = {
        {"LastModified of 7 bytes", [](HiveFile& h) { h.WriteBinary(kLastSentKey, "LastModified", "1234567"); }},
        {"LastModified of 9 bytes", [](HiveFile& h) { h.WriteBinary(kLastSentKey, "LastModified", "123456789"); }},
        {"FileSize of 8 bytes", [](HiveFile& h) { h.WriteBinary(kLastSentKey, "FileSize", "12345678"); }},
        {"no MailFrom", [](HiveFile& h) { h.Remove(kLastSentKey, "MailFrom"); }},
        {"no FilePath", [](HiveFile& h) { h.Remove(kLastSentKey, "FilePath"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteLastSentRecord(hive_, fields_));
        ASSERT_TRUE(LastSentRecordMatches(ReadLastSentRecord(hive_), fields_));
        Result<HiveFile, HiveFile::OpenFailure> stored = HiveFile::Open(hive_);
        ASSERT_TRUE(stored);
        c.damage(*stored);
        ASSERT_TRUE(stored->Save());
        EXPECT_FALSE(ReadLastSentRecord(hive_));
        EXPECT_FALSE(LastSentRecordMatches(ReadLastSentRecord(hive_), fields_));
    }
    EXPECT_FALSE(ReadLastSentRecord(dir_.File("no-such.reg")));
    EXPECT_FALSE(ReadLastSentRecord(""));
}

TEST_F(LastSent, RecordIsNotWrittenWithoutTheSourceAndKeepsOtherSettings) {
    ASSERT_TRUE(SettingsHive(hive_).Update([](SettingsKeys& other) {
        other.WriteText("Software\\Quillpost\\Options", "MailTo", "kept@x.test");
        return true;
    }));
    MessageDraft missing = fields_;
    missing.sourcePath = dir_.File("gone.html");
    EXPECT_FALSE(WriteLastSentRecord(hive_, missing));
    EXPECT_TRUE(
        SettingsHive(hive_).Read([](const SettingsKeys& stored) { EXPECT_FALSE(stored.HasKey(kLastSentKey)); }));
    ASSERT_TRUE(WriteLastSentRecord(hive_, fields_));
    EXPECT_TRUE(SettingsHive(hive_).Read([](const SettingsKeys& stored) {
        EXPECT_EQ(stored.ReadText("Software\\Quillpost\\Options", "MailTo"), "kept@x.test");
    }));
}

TEST_F(LastSent, SentFileLifeCycle) {
    // First send of a message: not skipped, the old list goes before the
    // session starts and the record is written once it runs.
    SentHistory first = SentHistory::ForMessage(hive_, sentFile_, fields_);
    EXPECT_FALSE(first.MessageUnchanged());
    EXPECT_EQ(first.SkippedAddressesPath(true), "");
    first.BeforeSession();
    EXPECT_FALSE(std::filesystem::exists(sentFile_));
    EXPECT_FALSE(ReadLastSentRecord(hive_));
    first.AfterSessionStarted();
    EXPECT_TRUE(ReadLastSentRecord(hive_));

    // The same message again: read only with the option on, never deleted.
    dir_.Write("SentEmails.txt", "a@x.test\r\n");
    SentHistory again = SentHistory::ForMessage(hive_, sentFile_, fields_);
    EXPECT_TRUE(again.MessageUnchanged());
    EXPECT_EQ(again.SkippedAddressesPath(true), sentFile_);
    EXPECT_EQ(again.SkippedAddressesPath(false), "");
    again.BeforeSession();
    again.AfterSessionStarted();
    EXPECT_EQ(ReadFileBytes(sentFile_), "a@x.test\r\n");

    // No data folder: nothing read or deleted, the record still kept.
    MessageDraft changed = fields_;
    changed.subject = "Summer News";
    SentHistory noFolder = SentHistory::ForMessage(hive_, "", changed);
    EXPECT_EQ(noFolder.SkippedAddressesPath(true), "");
    noFolder.BeforeSession();
    noFolder.AfterSessionStarted();
    EXPECT_TRUE(LastSentRecordMatches(ReadLastSentRecord(hive_), changed));
    EXPECT_EQ(ReadFileBytes(sentFile_), "a@x.test\r\n");

    // Declared by the caller: a changed message never deletes the file.
    SentHistory declared = SentHistory::Declared(false, sentFile_);
    EXPECT_EQ(declared.SkippedAddressesPath(true), "");
    declared.BeforeSession();
    declared.AfterSessionStarted();
    EXPECT_EQ(ReadFileBytes(sentFile_), "a@x.test\r\n");
    EXPECT_EQ(SentHistory::Declared(true, sentFile_).SkippedAddressesPath(true), sentFile_);
}

}  // namespace
}  // namespace quillpost::test
