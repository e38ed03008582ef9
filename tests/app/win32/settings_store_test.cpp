#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>

#include "app/settings_store.h"
#include "delivery/sent_history.h"
#include "platform/file_io.h"
#include "platform/secret_protection.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"
#include "tests/support/fixture_servers.h"

namespace quillpost {
namespace {

// A key of its own under HKEY_CURRENT_USER that stands for the hive's root,
// removed with everything below it.
class PrivateRoot {
public:
    PrivateRoot() {
        static std::atomic<int> next{0};
        path_ = "Software\\QuillpostTests\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
        RegDeleteTreeW(HKEY_CURRENT_USER, Widen(path_).c_str());
    }
    ~PrivateRoot() { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(path_).c_str()); }
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;

    std::string Location() const { return "HKEY_CURRENT_USER\\" + path_; }
    RegistryKey Open(std::string_view key) const {
        return RegistryKey::Open(HKEY_CURRENT_USER, path_ + "\\" + std::string(key), KEY_READ);
    }
    RegistryKey Create(std::string_view key) const {
        return RegistryKey::Create(HKEY_CURRENT_USER, path_ + "\\" + std::string(key), KEY_READ | KEY_WRITE);
    }

private:
    std::string path_;
};

// A folder of its own in the temporary folder.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> next{0};
        path_ = std::filesystem::temp_directory_path() /
                ("quillpost-registry-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++));
        std::filesystem::create_directories(path_);
        utf8_ = Narrow(path_.wstring());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // UTF-8, as the program holds paths.
    std::string File(std::string_view name) const { return utf8_ + "\\" + std::string(name); }

private:
    std::filesystem::path path_;
    std::string utf8_;
};

std::string Wide(std::wstring_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A REG_SZ value's data: the text and its terminating zero.
std::string Sz(std::wstring_view text) { return Wide(std::wstring(text) + L'\0'); }

std::string Dword(uint32_t number) { return std::string(reinterpret_cast<const char*>(&number), 4); }

struct Raw {
    DWORD type;
    std::string bytes;
    bool operator==(const Raw&) const = default;
};

std::optional<Raw> Stored(const RegistryKey& key, std::string_view name) {
    const auto data = key.Query(name);
    if (!data) return std::nullopt;
    return Raw{data->type, data->bytes};
}

class RegistrySettingsTest : public ::testing::Test {
protected:
    SettingsStore Store() const { return SettingsStore(root_.Location(), protector_); }
    static MailOptions Defaults() { return DefaultMailOptions(test::FixtureServers(), 4); }

    PrivateRoot root_;
    ScratchFolder scratch_;
    std::shared_ptr<SecretProtector> protector_ = [this] {
        std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
        stores.push_back(std::make_unique<KeyFileStore>(scratch_.File("protection.key")));
        return std::make_shared<SecretProtector>(std::move(stores));
    }();
};

TEST_F(RegistrySettingsTest, SavedValuesAreRealKeysWithTheirTypes) {
    MessageFields fields;
    fields.mailType = MailType::Text;
    fields.sourceFile = "C:\\Pages\\Caf\xc3\xa9\\" + std::string(300, 'p') + ".htm";
    fields.mailFrom = "Ann <ann@a.example>";
    fields.mailTo = "b@b.example";
    MailOptions options = Defaults();
    options.openEml = 0;
    options.Account(SmtpPreset::Own) = SmtpAccount{"own.example", 2525, 1, 1, "me", "p\xe2\x82\xac"};
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup | SettingsStore::kMessageGroup, fields, options));

    const RegistryKey optionsKey = root_.Open("Software\\Quillpost\\Options");
    ASSERT_TRUE(optionsKey.IsOpen());
    const struct {
        const char* name;
        Raw raw;
    } expected[] = {
        {"MailType", {REG_DWORD, Dword(1)}},
        {"SourceFile", {REG_SZ, Sz(L"C:\\Pages\\Caf\u00e9\\" + std::wstring(300, L'p') + L".htm")}},
        {"MailSubject", {REG_SZ, Sz(L"")}},  // an empty text is its zero alone
        {"MailFrom", {REG_SZ, Sz(L"Ann <ann@a.example>")}},
        {"MailBcc", {REG_SZ, Sz(L"")}},
        {"BrowseOutputFolder", {REG_DWORD, Dword(1)}},
        {"OpenEml", {REG_DWORD, Dword(0)}},
        {"SmtpServerOptions", {REG_DWORD, Dword(3)}},
    };
    for (const auto& value : expected) EXPECT_EQ(Stored(optionsKey, value.name), value.raw) << value.name;

    const RegistryKey own = root_.Open("Software\\Quillpost\\Options\\Own");
    EXPECT_EQ(Stored(own, "SmtpServer"), (Raw{REG_SZ, Sz(L"own.example")}));
    EXPECT_EQ(Stored(own, "SmtpPort"), (Raw{REG_DWORD, Dword(2525)}));
    const auto pass = Stored(own, "AuthPass");
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(pass->bytes.find("p\xe2\x82\xac"), std::string::npos) << "never in the clear";
    for (const char* preset : {"Yahoo", "Gmail", "Quillpost"}) {
        EXPECT_TRUE(root_.Open(std::string("Software\\Quillpost\\Options\\") + preset).IsOpen()) << preset;
    }

    MessageFields loadedFields;
    MailOptions loadedOptions = Defaults();
    Store().Load(loadedFields, loadedOptions);
    EXPECT_EQ(loadedFields, fields);
    EXPECT_EQ(loadedOptions, options);
}

// Values another program (or an older copy) left in the registry.
TEST_F(RegistrySettingsTest, LoadsWhatTheRegistryHolds) {
    const struct {
        const char* name;
        const char* key;
        const char* value;
        Raw raw;
        void (*expect)(MessageFields&, MailOptions&);
    } cases[] = {
        {"MailType 2 opens in HTML mode",
         "Options",
         "MailType",
         {REG_DWORD, Dword(2)},
         [](MessageFields&, MailOptions&) {}},
        {"a text of another program",
         "Options",
         "MailSubject",
         {REG_SZ, Sz(L"Gr\u00fc\u00dfe")},
         [](MessageFields& f, MailOptions&) {
             f.mailSubject =
                 "Gr\xc3\xbc\xc3\x9f"
                 "e";
         }},
        {"text after an embedded zero is ignored",
         "Options",
         "MailFrom",
         {REG_SZ, Wide({L"a\0b\0", 4})},
         [](MessageFields& f, MailOptions&) { f.mailFrom = "a"; }},
        {"a text without its zero",
         "Options",
         "MailTo",
         {REG_SZ, Wide(L"t@t.example")},
         [](MessageFields& f, MailOptions&) { f.mailTo = "t@t.example"; }},
        {"an expandable text",
         "Options",
         "SourceFile",
         {REG_EXPAND_SZ, Sz(L"%TEMP%\\a.htm")},
         [](MessageFields& f, MailOptions&) { f.sourceFile = "%TEMP%\\a.htm"; }},
        {"a number stored as 4 binary bytes",
         "Options",
         "OpenEml",
         {REG_BINARY, Dword(0)},
         [](MessageFields&, MailOptions& o) { o.openEml = 0; }},
        {"a number of the wrong size is ignored",
         "Options",
         "SkipInvalidEmails",
         {REG_BINARY, std::string(2, '\0')},
         [](MessageFields&, MailOptions&) {}},
        {"a preset key holding only SmtpPort",
         "Options\\Gmail",
         "SmtpPort",
         {REG_DWORD, Dword(2526)},
         [](MessageFields&, MailOptions& o) { o.Account(SmtpPreset::Gmail).smtpPort = 2526; }},
        {"AuthPass as text is taken as it stands",
         "Options\\Own",
         "AuthPass",
         {REG_SZ, Sz(L"s3cret")},
         [](MessageFields&, MailOptions& o) { o.Account(SmtpPreset::Own).authPass = "s3cret"; }},
    };
    for (const auto& c : cases) {
        PrivateRoot root;
        ASSERT_TRUE(root.Create(std::string("Software\\Quillpost\\") + c.key).Set(c.value, c.raw.type, c.raw.bytes))
            << c.name;
        MessageFields fields;
        MailOptions options = Defaults();
        SettingsStore(root.Location(), protector_).Load(fields, options);
        MessageFields expectedFields;
        MailOptions expectedOptions = Defaults();
        c.expect(expectedFields, expectedOptions);
        EXPECT_EQ(fields, expectedFields) << c.name;
        EXPECT_EQ(options, expectedOptions) << c.name;
    }
}

TEST_F(RegistrySettingsTest, TextPasswordIsWrittenBackProtected) {
    ASSERT_TRUE(root_.Create("Software\\Quillpost\\Options\\Yahoo").Set("AuthPass", REG_SZ, Sz(L"old")));
    MessageFields fields;
    MailOptions options = Defaults();
    Store().Load(fields, options);
    ASSERT_EQ(options.Account(SmtpPreset::Yahoo).authPass, "old");
    ASSERT_TRUE(Store().Save(SettingsStore::kOptionGroup, fields, options));
    const auto pass = Stored(root_.Open("Software\\Quillpost\\Options\\Yahoo"), "AuthPass");
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_FALSE(Stored(root_.Open("Software\\Quillpost\\Options"), "MailType")) << "not the message group";
}

TEST_F(RegistrySettingsTest, FirstRunMarkerIsClearedOnce) {
    EXPECT_EQ(Store().TakeFirstRun(), 1u);
    EXPECT_EQ(Stored(root_.Open("Software\\Quillpost\\Options"), "FirstRun"), (Raw{REG_DWORD, Dword(0)}));
    EXPECT_EQ(Store().TakeFirstRun(), 0u);
}

TEST_F(RegistrySettingsTest, LastSentRecordIsAKeyOfItsOwn) {
    const std::string source = scratch_.File("page \xc3\xa9.htm");
    ASSERT_TRUE(File::Open(source, FileAccess::Write).WriteAll("<p>hi</p>"));
    MessageDraft fields;
    fields.sourcePath = source;
    fields.subject = "News";
    fields.from = "a@a.example";
    ASSERT_TRUE(WriteLastSentRecord(root_.Location(), fields));

    const RegistryKey key = root_.Open("Software\\Quillpost\\LastSent");
    const auto modified = Stored(key, "LastModified");
    ASSERT_TRUE(modified);
    EXPECT_EQ(modified->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(modified->bytes.size(), 8u);
    EXPECT_EQ(Stored(key, "FileSize"), (Raw{REG_DWORD, Dword(9)}));
    EXPECT_EQ(Stored(key, "FilePath"), (Raw{REG_SZ, Sz(Widen(source))}));
    EXPECT_EQ(Stored(key, "MailSubject"), (Raw{REG_SZ, Sz(L"News")}));
    EXPECT_TRUE(LastSentRecordMatches(ReadLastSentRecord(root_.Location()), fields));

    // The source path typed in other letter case still names the same file.
    MessageDraft otherCase = fields;
    for (char& c : otherCase.sourcePath) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(otherCase.sourcePath, fields.sourcePath);
    EXPECT_TRUE(LastSentRecordMatches(ReadLastSentRecord(root_.Location()), otherCase));
}

TEST(SettingsHive, CurrentUserIsTheDefault) {
    EXPECT_EQ(SettingsHive::DefaultLocation(), "HKEY_CURRENT_USER");
    // Only the current user's part is ever written.
    EXPECT_FALSE(
        SettingsHive("HKEY_LOCAL_MACHINE\\Software\\QuillpostTests").Update([](SettingsKeys&) { return true; }));
    EXPECT_FALSE(SettingsHive("").Read([](const SettingsKeys&) {}));
}

}  // namespace
}  // namespace quillpost
