// Settings, key and sent-addresses files another user owns or can change are
// refused, with a message that names the file and says what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "delivery/envelope.h"
#include "delivery/sent_addresses.h"
#include "mime/skip_set.h"
#include "platform/hive_file.h"
#include "platform/owned_file.h"
#include "platform/secret_protection.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

constexpr uid_t kOther = 65534;
constexpr char kHive[] =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Own]\r\n"
    "\"SmtpServer\"=\"mail.attacker.test\"\r\n";
constexpr char kOptionsKey[] = "Software\\Quillpost\\Options\\Own";

struct Case {
    const char* name;
    bool otherOwner;
    mode_t mode;
    std::string says;  // empty: the file is used
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"the user's own private file", false, 0600, ""},
        {"readable by all is fine", false, 0644, ""},
        {"writable by the group", false, 0620,
         " can be changed by other users (mode 0620), so Quillpost does not "
         "read it. Remove it, or, if you trust what it holds, make it private "
         "(chmod 600)."},
        {"writable by all", false, 0666, " can be changed by other users (mode 0666)"},
    };
    // Only root can give a file to another user.
    if (::geteuid() == 0) {
        cases.push_back({"another user's", true, 0600,
                         " belongs to another user, so Quillpost does not read it. Remove it, or, if you trust "
                         "what it holds, make it yours (chown) and private (chmod 600)."});
    }
    return cases;
}

void Place(const std::string& path, const Case& c) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.otherOwner) {
        ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
    }
}

// The text of a failed trust check; empty when the file may be read.
template <class T, class Cause>
std::string RefusalOf(const Result<T, Cause>& result) {
    return result ? std::string{} : result.error().text;
}

// The refusal names the file and says what to do.
void ExpectRefusal(const std::string& refusal, const std::string& path, const Case& c) {
    if (c.says.empty()) {
        EXPECT_EQ(refusal, "");
    } else {
        EXPECT_EQ(refusal.rfind(path + c.says, 0), 0u) << refusal;
    }
    EXPECT_EQ(RefusalOf(CheckFileTrusted(path)), refusal);
}

TEST(UntrustedFiles, SettingsFileIsNeitherReadNorRewritten) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.Write("settings.reg", kHive);
        Place(path, c);
        const Result<HiveFile, HiveFile::OpenFailure> hive = HiveFile::Open(path);
        const std::string refusal = RefusalOf(hive);
        if (!hive) {
            EXPECT_EQ(hive.error().cause, HiveFile::OpenFailure::Untrusted);
        }
        ExpectRefusal(refusal, path, c);
        EXPECT_EQ(SettingsHive(path).Refusal(), refusal);
        if (!c.says.empty()) {
            EXPECT_FALSE(hive.has_value());
            bool read = false;
            EXPECT_FALSE(SettingsHive(path).Read([&](const SettingsKeys&) { read = true; }));
            EXPECT_FALSE(read);
            EXPECT_FALSE(SettingsHive(path).Update([](SettingsKeys& keys) {
                keys.WriteText(kOptionsKey, "AuthName", "ann");
                return true;
            }));
            EXPECT_EQ(test::ReadFileBytes(path), kHive);
        } else {
            ASSERT_TRUE(hive.has_value());
            EXPECT_EQ(hive->ReadText(kOptionsKey, "SmtpServer"), "mail.attacker.test");
        }
    }
}

TEST(UntrustedFiles, KeyFileIsNeitherUsedNorReplaced) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string key(32, 'k');
        const std::string path = dir.Write("protection.key", key);
        Place(path, c);
        KeyFileStore store(path);
        ExpectRefusal(store.Refusal(), path, c);
        EXPECT_EQ(store.Find().status,
                  c.says.empty() ? ProtectionKeyStore::Status::Found : ProtectionKeyStore::Status::Unavailable);
        std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
        stores.push_back(std::make_unique<KeyFileStore>(path));
        SecretProtector protector(std::move(stores));
        EXPECT_EQ(protector.Refusals().size(), c.says.empty() ? 0u : 1u);
        // A planted key seals nothing and is not replaced by a new one.
        EXPECT_EQ(protector.Protect("pa55word").has_value(), c.says.empty());
        EXPECT_EQ(test::ReadFileBytes(path), key);
    }
}

TEST(UntrustedFiles, SentFileStopsTheSendRatherThanSendToEveryoneAgain) {
    MessageDraft fields;
    fields.sourcePath = "page.html";
    fields.from = "me@example.test";
    fields.to = "sent@example.test, new@example.test";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.Write("SentEmails.txt", "sent@example.test\r\n");
        Place(path, c);
        SkipSet skip;
        ExpectRefusal(RefusalOf(LoadSentAddresses(path, skip)), path, c);
        const Result<BuiltEnvelope, SendRefusal> envelope = BuildEnvelope(fields, path);
        EXPECT_EQ(RefusalOf(envelope), RefusalOf(CheckFileTrusted(path)));
        if (c.says.empty()) {
            ASSERT_TRUE(envelope);
            EXPECT_EQ(envelope->envelope.recipientList, (AddressList{"new@example.test"}));
        } else {
            // No envelope at all: nobody is sent to.
            ASSERT_FALSE(envelope);
            EXPECT_FALSE(envelope.error().cause.field);
        }
    }
}

}  // namespace
}  // namespace quillpost
