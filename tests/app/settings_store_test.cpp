#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/settings_saver.h"
#include "delivery/sent_history.h"
#include "platform/hive_file.h"
#include "platform/program_settings.h"
#include "platform/secret_protection.h"
#include "tests/support/fixture_servers.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

constexpr uint32_t kText = static_cast<uint32_t>(HiveType::Text);
constexpr uint32_t kBinary = static_cast<uint32_t>(HiveType::Binary);
constexpr uint32_t kNumber = static_cast<uint32_t>(HiveType::Number);

using test::FixtureServers;

std::shared_ptr<SecretProtector> FileKeyProtector(const std::string& keyPath) {
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    stores.push_back(std::make_unique<KeyFileStore>(keyPath));
    return std::make_shared<SecretProtector>(std::move(stores));
}

const char kOptions[] = "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options]\n";
const char kOwn[] = "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Own]\n";
const char kRelay[] = "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Quillpost]\n";

class SettingsStoreTest : public ::testing::Test {
protected:
    std::string HivePath() const { return dir_.File("config/Quillpost/settings.reg"); }
    std::string KeyPath() const { return dir_.File("data/Quillpost/protection.key"); }
    SettingsStore Store() const { return SettingsStore(HivePath(), protector_); }
    void WriteHive(const std::string& text) const {
        dir_.Write("config/Quillpost/settings.reg", "REGEDIT4\n\n" + text);
    }
    HiveFile ReadHive() const { return *HiveFile::Open(HivePath()); }

    // The defaults the composer starts from, then what Load reads over them.
    struct Loaded {
        MessageFields fields;
        MailOptions options;
    };
    Loaded Load() const {
        Loaded loaded{MessageFields{}, DefaultMailOptions(FixtureServers(), 4)};
        Store().Load(loaded.fields, loaded.options);
        return loaded;
    }
    static MailOptions Defaults() { return DefaultMailOptions(FixtureServers(), 4); }

    test::TempDir dir_;
    std::shared_ptr<SecretProtector> protector_ = FileKeyProtector(KeyPath());
};

TEST_F(SettingsStoreTest, NoFileLeavesEveryDefault) {
    const Loaded loaded = Load();
    EXPECT_EQ(loaded.fields, MessageFields{});
    EXPECT_EQ(loaded.options, Defaults());
    EXPECT_EQ(loaded.options.ActiveAccount().authName, "a4");
    EXPECT_FALSE(std::filesystem::exists(HivePath()));  // loading writes nothing
}

TEST_F(SettingsStoreTest, EveryValueRoundTrips) {
    MessageFields fields;
    fields.mailType = MailType::Text;
    fields.sourceFile = "/home/ann/" + std::string(300, 'p') + ".txt";
    fields.mailSubject = R"(Offer: "50%" off \ today)";
    fields.mailFrom = "Ann <ann@a.example>";
    fields.mailTo = std::string(1 << 20, 't');
    fields.mailCc = "c\xc3\xa9@b.example; d@b.example";
    fields.mailBcc = "line one\r\nline two";
    MailOptions options = Defaults();
    options.smtpServerOptions = static_cast<SmtpPreset>(7);  // kept as stored, even outside 0 to 3
    options.browseOutputFolder = 0;
    options.openEml = 0;
    options.skipLastSentEmails = 0;
    options.skipInvalidEmails = 0;
    options.textAlternative = 1;
    options.sendPause = 0;
    options.serverTimeout = 15;
    options.leaveOutScripts = 1;
    options.accounts = {SmtpAccount{"own.example", 2525, 1, 1, "me", "p\"w\\d"},
                        SmtpAccount{"y2.example", -1, 0, 0, "yid", ""},
                        SmtpAccount{"", 0, 1, 0, "ann@g.example", "gmail pass"},
                        SmtpAccount{"relay.example", 587, 0, 1, "a9", "\xe2\x82\xac-pass"}};
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup | SettingsStore::kMessageGroup, fields, options));

    ASSERT_TRUE(std::filesystem::is_regular_file(HivePath()));
    if (const auto bits = test::PermissionBits(HivePath())) {
        EXPECT_EQ(*bits, 0600u);
    }
    const Loaded loaded = Load();
    EXPECT_EQ(loaded.fields, fields);
    EXPECT_EQ(loaded.options, options);
}

// Stored values read over the defaults; what is absent or unreadable keeps its default.
TEST_F(SettingsStoreTest, LoadsStoredValuesOverTheDefaults) {
    const std::string longPath = "/" + std::string(299, 's');
    const struct {
        const char* name;
        std::string hive;
        void (*expect)(MessageFields&, MailOptions&);
    } cases[] = {
        {"MailType 2 opens in HTML mode", std::string(kOptions) + "\"MailType\"=dword:00000002\n",
         [](MessageFields&, MailOptions&) {}},
        {"MailType -1 opens in HTML mode", std::string(kOptions) + "\"MailType\"=dword:ffffffff\n",
         [](MessageFields&, MailOptions&) {}},
        {"MailType 1", std::string(kOptions) + "\"MailType\"=dword:00000001\n",
         [](MessageFields& f, MailOptions&) { f.mailType = MailType::Text; }},
        {"a 300-character source path is read whole", std::string(kOptions) + "\"SourceFile\"=\"" + longPath + "\"\n",
         [](MessageFields& f, MailOptions&) { f.sourceFile = "/" + std::string(299, 's'); }},
        {"a preset key holding only SmtpPort", std::string(kRelay) + "\"SmtpPort\"=dword:0000024b\n",
         [](MessageFields&, MailOptions& o) { o.Account(SmtpPreset::Quillpost).smtpPort = 587; }},
        {"an empty preset key", std::string(kOwn), [](MessageFields&, MailOptions&) {}},
        {"a stored AuthName replaces the relay pick", std::string(kRelay) + "\"AuthName\"=\"a9\"\n",
         [](MessageFields&, MailOptions& o) { o.Account(SmtpPreset::Quillpost).authName = "a9"; }},
        {"AuthPass as text is taken as it stands", std::string(kOwn) + "\"AuthPass\"=\"s3cret\"\n",
         [](MessageFields&, MailOptions& o) { o.Account(SmtpPreset::Own).authPass = "s3cret"; }},
        {"AuthPass that no key opens keeps its value",
         std::string(kRelay) + "\"AuthPass\"=hex:01,00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,"
                               "10,11,12,13,14,15,16,17,18,19,1a,1b,1c\n",
         [](MessageFields&, MailOptions&) {}},
        {"a number of the wrong size is ignored",
         std::string(kOptions) + "\"OpenEml\"=hex:00,00\n\"SkipInvalidEmails\"=\"0\"\n",
         [](MessageFields&, MailOptions&) {}},
        {"a number stored as 4 binary bytes is read", std::string(kOptions) + "\"OpenEml\"=hex:00,00,00,00\n",
         [](MessageFields&, MailOptions& o) { o.openEml = 0; }},
        {"text after an embedded zero is ignored", std::string(kOptions) + "\"MailSubject\"=hex(1):48,69,00,58,00\n",
         [](MessageFields& f, MailOptions&) { f.mailSubject = "Hi"; }},
        {"an out-of-range preset is kept", std::string(kOptions) + "\"SmtpServerOptions\"=dword:00000009\n",
         [](MessageFields&, MailOptions& o) { o.smtpServerOptions = static_cast<SmtpPreset>(9); }},
        {"values of a foreign key are not read",
         "[HKEY_CURRENT_USER\\Software\\Other\\Options]\n\"MailType\"=dword:00000001\n",
         [](MessageFields&, MailOptions&) {}},
    };
    for (const auto& c : cases) {
        WriteHive(c.hive);
        MessageFields fields;
        MailOptions options = Defaults();
        c.expect(fields, options);
        const Loaded loaded = Load();
        EXPECT_EQ(loaded.fields, fields) << c.name;
        EXPECT_EQ(loaded.options, options) << c.name;
    }
}

TEST_F(SettingsStoreTest, DamagedHiveFilesYieldWhatCanBeRead) {
    const std::string whole = std::string(kOptions) +
                              "\"MailType\"=dword:00000001\n"
                              "\"MailSubject\"=\"Hello\"\n" +
                              kOwn + "\"SmtpPort\"=dword:00000019\n\"AuthName\"=\"me\"\n";
    const struct {
        const char* name;
        std::string text;
        MailType mailType;
        const char* subject;
        const char* ownName;
    } cases[] = {
        {"truncated inside a text", whole.substr(0, whole.find("Hello") + 2), MailType::Text, "", ""},
        {"truncated inside a key line", whole.substr(0, whole.find("\\Own") + 2), MailType::Text, "Hello", ""},
        {"garbled", "\x89PNG\r\n\x1a\n" + whole + "\xff\xfe\"\"\"=\n[", MailType::Text, "Hello", "me"},
        {"empty", "", MailType::Html, "", ""},
    };
    for (const auto& c : cases) {
        dir_.Write("config/Quillpost/settings.reg", c.text);
        const Loaded loaded = Load();
        EXPECT_EQ(loaded.fields.mailType, c.mailType) << c.name;
        EXPECT_EQ(loaded.fields.mailSubject, c.subject) << c.name;
        EXPECT_EQ(loaded.options.Account(SmtpPreset::Own).authName, c.ownName) << c.name;

        // The next save writes a whole, clean file.
        MessageFields fields = loaded.fields;
        fields.mailFrom = "after@a.example";
        Store().Save(SettingsStore::kMessageGroup, fields, loaded.options);
        const std::string text = test::ReadFileBytes(HivePath());
        EXPECT_EQ(text, HiveFile::Parse("x", text).Serialize()) << c.name;
        EXPECT_EQ(Load().fields, fields) << c.name;
    }
}

TEST_F(SettingsStoreTest, TextPasswordIsWrittenBackProtected) {
    WriteHive(std::string("[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Gmail]\n") +
              "\"AuthPass\"=\"plain-Pa55\"\n");
    Loaded loaded = Load();
    ASSERT_EQ(loaded.options.Account(SmtpPreset::Gmail).authPass, "plain-Pa55");

    Store().Save(SettingsStore::kOptionGroup, loaded.fields, loaded.options);
    const HiveFile hive = ReadHive();
    const HiveValue* stored = hive.Find(PresetKeyPath(SmtpPreset::Gmail), "AuthPass");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->type, kBinary);
    EXPECT_EQ(test::ReadFileBytes(HivePath()).find("plain-Pa55"), std::string::npos);
    EXPECT_EQ(Load().options.Account(SmtpPreset::Gmail).authPass, "plain-Pa55");
}

TEST_F(SettingsStoreTest, ProtectedPasswordsNeverHoldThePassword) {
    // Nothing typed: the relay's shipped password is not sealed, no password is
    // nothing to seal, and no key is made (a keyring's first use may prompt the user).
    {
        const SettingsStore first = Store();
        MessageFields fields;
        MailOptions options = Defaults();
        first.Load(fields, options);
        first.Save(SettingsStore::kOptionGroup, fields, options);
        EXPECT_EQ(ReadHive().Find(PresetKeyPath(SmtpPreset::Quillpost), "AuthPass"), nullptr);
        EXPECT_EQ(Load().options, Defaults());
        MailOptions cleared = Defaults();
        for (SmtpAccount& account : cleared.accounts) account.authPass.clear();
        first.Save(SettingsStore::kOptionGroup, fields, cleared);
        // Empty as the defaults are: nothing written; the relay's cleared: an empty value.
        const HiveFile stored = ReadHive();
        EXPECT_EQ(stored.Find(PresetKeyPath(SmtpPreset::Own), "AuthPass"), nullptr);
        const HiveValue* relay = stored.Find(PresetKeyPath(SmtpPreset::Quillpost), "AuthPass");
        ASSERT_NE(relay, nullptr);
        EXPECT_EQ(*relay, (HiveValue{kBinary, ""}));
        EXPECT_FALSE(std::filesystem::exists(KeyPath()));
        EXPECT_EQ(Load().options.Account(SmtpPreset::Quillpost).authPass, "");
    }

    const std::string passwords[] = {"x", "pass1234", "correct horse battery staple", std::string(500, 'z')};
    for (const std::string& password : passwords) {
        MailOptions options = Defaults();
        for (SmtpAccount& account : options.accounts) account.authPass = password;
        Store().Save(SettingsStore::kOptionGroup, {}, options);
        const std::string file = test::ReadFileBytes(HivePath());
        const HiveFile hive = ReadHive();
        std::string previous;
        for (SmtpPreset preset : kSmtpPresets) {
            const HiveValue* stored = hive.Find(PresetKeyPath(preset), "AuthPass");
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->type, kBinary);
            // Version byte, 12-byte nonce, ciphertext, 16-byte tag.
            ASSERT_EQ(stored->data.size(), 1 + 12 + password.size() + 16);
            EXPECT_EQ(stored->data[0], '\x01');
            // Short passwords ("x") turn up in any text by chance.
            if (password.size() >= 4) {
                EXPECT_EQ(stored->data.find(password.substr(0, 4)), std::string::npos);
                EXPECT_EQ(file.find(password), std::string::npos);
            }
            EXPECT_NE(stored->data, previous);  // a fresh nonce every time
            previous = stored->data;
        }
        EXPECT_EQ(Load().options.Account(SmtpPreset::Yahoo).authPass, password);
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(KeyPath()));
    if (const auto bits = test::PermissionBits(KeyPath())) {
        EXPECT_EQ(*bits, 0600u);
    }
}

// The keyring may be away at one start: confirming Options then must not
// destroy the passwords it could not open, but must store one typed anew.
TEST_F(SettingsStoreTest, PasswordsNoKeyOpensSurviveUntilRetyped) {
    MailOptions options = Defaults();
    options.Account(SmtpPreset::Own).authPass = "own-pass";
    options.Account(SmtpPreset::Gmail).authPass = "gmail-pass";
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, {}, options));

    const SettingsStore otherKey(HivePath(), FileKeyProtector(dir_.File("other.key")));
    MessageFields fields;
    MailOptions loaded = Defaults();
    otherKey.Load(fields, loaded);
    ASSERT_EQ(loaded, Defaults());
    loaded.Account(SmtpPreset::Own).authPass = "typed-again";
    ASSERT_TRUE(otherKey.Save(SettingsStore::kOptionGroup, fields, loaded));

    EXPECT_EQ(Load().options.Account(SmtpPreset::Gmail).authPass, "gmail-pass");
    MailOptions reloaded = Defaults();
    otherKey.Load(fields, reloaded);
    EXPECT_EQ(reloaded.Account(SmtpPreset::Own).authPass, "typed-again");
}

// The value names of a key in file order, with their types.
std::vector<std::pair<std::string, uint32_t>> ValuesOf(const HiveFile& hive, std::string_view key) {
    std::vector<std::pair<std::string, uint32_t>> names;
    for (const HiveFile::Key& candidate : hive.Keys()) {
        if (candidate.path != key) continue;
        for (const HiveFile::Entry& entry : candidate.values) names.emplace_back(entry.name, entry.value.type);
    }
    return names;
}

TEST_F(SettingsStoreTest, EachGroupWritesExactlyItsValues) {
    using Names = std::vector<std::pair<std::string, uint32_t>>;
    const Names optionValues = {{"BrowseOutputFolder", kNumber},
                                {"OpenEml", kNumber},
                                {"SkipLastSentEmails", kNumber},
                                {"SkipInvalidEmails", kNumber},
                                {"TextAlternative", kNumber},
                                {"LeaveOutScripts", kNumber},
                                {"SendPause", kNumber},
                                {"ServerTimeout", kNumber},
                                {"MergeList", kText},
                                {"SuppressionList", kText},
                                {"MergeRate", kText},
                                {"UnsubscribeUrl", kText},
                                {"UnsubscribeMailto", kText},
                                {"ListId", kText},
                                {"ReplyTo", kText},
                                {"PrecedenceBulk", kNumber},
                                {"AutoSubmitted", kNumber},
                                {"ExtraHeaders", kText},
                                {"SmtpServerOptions", kNumber}};
    const Names presetValues = {{"SmtpServer", kText},   {"SmtpPort", kNumber}, {"SrvReqSSL", kNumber},
                                {"SrvReqAuth", kNumber}, {"AuthName", kText},   {"SrvReqStartTLS", kNumber},
                                {"SrvSignIn", kNumber},  {"AuthPass", kBinary}};
    const Names messageValues = {{"MailType", kNumber}, {"SourceFile", kText}, {"MailSubject", kText},
                                 {"MailFrom", kText},   {"MailTo", kText},     {"MailCc", kText},
                                 {"MailBcc", kText}};

    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, {}, Defaults()));
    HiveFile hive = ReadHive();
    EXPECT_EQ(ValuesOf(hive, kOptionsKey), optionValues);
    for (SmtpPreset preset : kSmtpPresets) {
        EXPECT_EQ(ValuesOf(hive, PresetKeyPath(preset)), presetValues) << PresetKeyName(preset);
    }
    EXPECT_EQ(hive.Keys().size(), 5u);

    std::filesystem::remove(HivePath());
    ASSERT_TRUE(Store().Save(SettingsStore::kMessageGroup, {}, Defaults()));
    hive = ReadHive();
    EXPECT_EQ(ValuesOf(hive, kOptionsKey), messageValues);
    EXPECT_EQ(hive.Keys().size(), 1u);
    // Empty fields are stored as one zero byte each, so the next start shows them empty.
    EXPECT_EQ(hive.Find(kOptionsKey, "MailTo")->data, std::string(1, '\0'));
}

TEST_F(SettingsStoreTest, ConfirmingUnchangedOptionsRewritesEveryValue) {
    WriteHive(std::string(kOptions) + "\"FirstRun\"=dword:00000000\n\"MailSubject\"=\"kept\"\n" +
              "[HKEY_CURRENT_USER\\Software\\Quillpost\\LastSent]\n\"FileSize\"=dword:00000010\n" + kOwn +
              "\"SmtpPort\"=dword:000001d1\n");
    const Loaded loaded = Load();
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, loaded.fields, loaded.options));

    const HiveFile hive = ReadHive();
    for (SmtpPreset preset : kSmtpPresets) {
        EXPECT_EQ(ValuesOf(hive, PresetKeyPath(preset)).size(), 8u) << PresetKeyName(preset);
    }
    EXPECT_EQ(hive.ReadNumber(kOptionsKey, "SmtpServerOptions"), 3u);
    EXPECT_EQ(hive.ReadText(PresetKeyPath(SmtpPreset::Quillpost), "AuthName"), "a4");
    EXPECT_EQ(hive.ReadNumber(PresetKeyPath(SmtpPreset::Own), "SmtpPort"), 465u);
    // Values outside the group stay as they were.
    EXPECT_EQ(hive.ReadNumber(kOptionsKey, "FirstRun"), 0u);
    EXPECT_EQ(hive.ReadText(kOptionsKey, "MailSubject"), "kept");
    EXPECT_EQ(hive.ReadNumber(kLastSentKey, "FileSize"), 16u);
    EXPECT_EQ(Load().options, loaded.options);
}

TEST_F(SettingsStoreTest, ConnectionSecurityReadFromFilesOfEveryCopy) {
    const char kGmail[] = "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Gmail]\n";
    struct Case {
        const char* name;
        std::string hive;
        SmtpPreset preset;
        ConnectionSecurity expected;
    };
    const Case cases[] = {
        {"nothing stored: the defaults", "", SmtpPreset::Own, ConnectionSecurity::None},
        {"nothing stored: the defaults", "", SmtpPreset::Gmail, ConnectionSecurity::Tls},
        {"today's file without SSL", std::string(kOwn) + "\"SrvReqSSL\"=dword:00000000\n", SmtpPreset::Own,
         ConnectionSecurity::None},
        {"today's file with SSL", std::string(kOwn) + "\"SrvReqSSL\"=dword:00000001\n", SmtpPreset::Own,
         ConnectionSecurity::Tls},
        {"STARTTLS", std::string(kOwn) + "\"SrvReqSSL\"=dword:00000001\n\"SrvReqStartTLS\"=dword:00000001\n",
         SmtpPreset::Own, ConnectionSecurity::StartTls},
        {"STARTTLS with SSL unticked since by an older copy",
         std::string(kGmail) + "\"SrvReqSSL\"=dword:00000000\n\"SrvReqStartTLS\"=dword:00000001\n", SmtpPreset::Gmail,
         ConnectionSecurity::None},
        {"STARTTLS over the preset's SSL default", std::string(kGmail) + "\"SrvReqStartTLS\"=dword:00000001\n",
         SmtpPreset::Gmail, ConnectionSecurity::StartTls},
        {"STARTTLS without SSL on a preset without it", std::string(kOwn) + "\"SrvReqStartTLS\"=dword:00000001\n",
         SmtpPreset::Own, ConnectionSecurity::None},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " " + std::string(PresetKeyName(test.preset)));
        std::filesystem::remove(HivePath());
        if (!test.hive.empty()) WriteHive(test.hive);
        EXPECT_EQ(Load().options.Account(test.preset).Security(), test.expected);
    }
}

TEST_F(SettingsStoreTest, ConnectionSecurityStoredSoThatOlderCopiesFailSafe) {
    struct Case {
        ConnectionSecurity security;
        uint32_t srvReqSSL;  // all an older copy reads: 1 makes it try TLS from the first byte
        uint32_t srvReqStartTLS;
    };
    const Case cases[] = {
        {ConnectionSecurity::None, 0, 0},
        {ConnectionSecurity::Tls, 1, 0},
        {ConnectionSecurity::StartTls, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.security));
        std::filesystem::remove(HivePath());
        MailOptions options = Defaults();
        options.Account(SmtpPreset::Own).SetSecurity(test.security);
        options.Account(SmtpPreset::Own).smtpPort = DefaultPort(test.security);
        ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, {}, options));
        const HiveFile hive = ReadHive();
        const std::string own = PresetKeyPath(SmtpPreset::Own);
        EXPECT_EQ(hive.ReadNumber(own, "SrvReqSSL"), test.srvReqSSL);
        EXPECT_EQ(hive.ReadNumber(own, "SrvReqStartTLS"), test.srvReqStartTLS);
        EXPECT_EQ(Load().options, options);
    }
    // A file of today's program keeps every value it had and gains only the new one.
    std::filesystem::remove(HivePath());
    WriteHive(std::string(kOwn) + "\"SmtpServer\"=\"mail.example\"\n\"SmtpPort\"=dword:000001d1\n" +
              "\"SrvReqSSL\"=dword:00000001\n\"SrvReqAuth\"=dword:00000001\n\"AuthName\"=\"ann\"\n");
    const Loaded loaded = Load();
    EXPECT_EQ(loaded.options.Account(SmtpPreset::Own).Security(), ConnectionSecurity::Tls);
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, loaded.fields, loaded.options));
    const HiveFile hive = ReadHive();
    const std::string own = PresetKeyPath(SmtpPreset::Own);
    EXPECT_EQ(hive.ReadText(own, "SmtpServer"), "mail.example");
    EXPECT_EQ(hive.ReadNumber(own, "SmtpPort"), 465u);
    EXPECT_EQ(hive.ReadNumber(own, "SrvReqSSL"), 1u);
    EXPECT_EQ(hive.ReadNumber(own, "SrvReqAuth"), 1u);
    EXPECT_EQ(hive.ReadText(own, "AuthName"), "ann");
    EXPECT_EQ(hive.ReadNumber(own, "SrvReqStartTLS"), 0u);
}

TEST_F(SettingsStoreTest, EmptySetWritesNothing) {
    EXPECT_FALSE(Store().Save(0, {}, Defaults()));
    EXPECT_FALSE(std::filesystem::exists(HivePath()));
    WriteHive(std::string(kOptions) + "\"MailType\"=dword:00000001\n");
    const std::string before = test::ReadFileBytes(HivePath());
    EXPECT_FALSE(Store().Save(0, {}, Defaults()));
    EXPECT_EQ(test::ReadFileBytes(HivePath()), before);
}

TEST_F(SettingsStoreTest, SaveReportsWhetherTheFileWasWritten) {
    const std::string blocker = dir_.Write("blocker", "not a folder");
    const SettingsStore blocked(blocker + "/Quillpost/settings.reg", protector_);
    EXPECT_FALSE(blocked.Save(SettingsStore::kMessageGroup, {}, Defaults()));
    EXPECT_FALSE(blocked.Save(0, {}, Defaults()));
    const SettingsStore nowhere("", protector_);
    EXPECT_FALSE(nowhere.Save(SettingsStore::kOptionGroup, {}, Defaults()));
    EXPECT_TRUE(Store().Save(SettingsStore::kOptionGroup, {}, Defaults()));
}

TEST_F(SettingsStoreTest, FirstRunIsTakenOnce) {
    EXPECT_NE(Store().TakeFirstRun(), 0u);
    EXPECT_EQ(ReadHive().ReadNumber(kOptionsKey, "FirstRun"), 0u);
    EXPECT_EQ(Store().TakeFirstRun(), 0u);
    // Load and Save leave the marker alone.
    const Loaded loaded = Load();
    Store().Save(SettingsStore::kOptionGroup | SettingsStore::kMessageGroup, loaded.fields, loaded.options);
    EXPECT_EQ(ReadHive().ReadNumber(kOptionsKey, "FirstRun"), 0u);

    // Where nothing can be stored, every start is a first start.
    const std::string blocker = dir_.Write("blocker", "x");
    const SettingsStore blocked(blocker + "/settings.reg", protector_);
    EXPECT_NE(blocked.TakeFirstRun(), 0u);
    EXPECT_NE(blocked.TakeFirstRun(), 0u);
}

}  // namespace
}  // namespace quillpost

namespace quillpost {
namespace {

// A key store that holds every store until it is let go, as a keyring does
// while its prompt waits for the user.
class HeldKeyStore : public ProtectionKeyStore {
public:
    Lookup Find() override { return {Status::Absent, {}}; }
    bool Store(const ProtectionKey&) override {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return true;
    }
    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

TEST(SettingsSaverTest, SavesInOrderWhileTheKeyIsHeldAndFinishesBeforeItGoes) {
    test::TempDir dir;
    auto held = std::make_unique<HeldKeyStore>();
    HeldKeyStore* key = held.get();
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    stores.push_back(std::move(held));
    const SettingsStore store(dir.File("settings.reg"), std::make_shared<SecretProtector>(std::move(stores)));

    MailOptions first = DefaultMailOptions(test::FixtureServers(), 4);
    first.Account(SmtpPreset::Own).authPass = "first";
    MailOptions second = first;
    second.Account(SmtpPreset::Own).authPass = "second";
    MessageFields fields;
    fields.mailSubject = "written meanwhile";
    {
        SettingsSaver saver(store);
        saver.Save(SettingsStore::kOptionGroup, {}, first);
        saver.Save(SettingsStore::kOptionGroup, {}, second);
        key->WaitUntilHeld();
        EXPECT_TRUE(saver.Busy());
        // The message group does not wait for the key.
        EXPECT_TRUE(store.Save(SettingsStore::kMessageGroup, fields, first));
        key->Release();
    }
    MessageFields loadedFields;
    MailOptions loaded = DefaultMailOptions(test::FixtureServers(), 4);
    store.Load(loadedFields, loaded);
    EXPECT_EQ(loadedFields.mailSubject, "written meanwhile");
    EXPECT_EQ(loaded.Account(SmtpPreset::Own).authPass, "second");
}

}  // namespace
}  // namespace quillpost
