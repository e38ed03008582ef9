#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "mime/content_types.h"
#include "platform/win32/registry.h"
#include "platform/win32/registry_content_types.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

// A key of its own under HKEY_CURRENT_USER in the place of HKEY_CLASSES_ROOT,
// removed with everything below it.
class PrivateClasses {
public:
    PrivateClasses() {
        static std::atomic<int> next{0};
        path_ =
            "Software\\QuillpostTests\\classes-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
        root_ = RegistryKey::Create(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS);
    }
    ~PrivateClasses() {
        root_ = RegistryKey();
        RegDeleteTreeW(HKEY_CURRENT_USER, Widen(path_).c_str());
    }
    PrivateClasses(const PrivateClasses&) = delete;
    PrivateClasses& operator=(const PrivateClasses&) = delete;

    HKEY Root() const { return root_.get(); }
    void Set(std::string_view key, std::string_view name, std::string_view text) const {
        ASSERT_TRUE(RegistryKey::Create(root_.get(), key, KEY_SET_VALUE).SetText(name, text)) << key;
    }
    void CreateKey(std::string_view key) const {
        ASSERT_TRUE(RegistryKey::Create(root_.get(), key, KEY_SET_VALUE).IsOpen()) << key;
    }

private:
    std::string path_;
    RegistryKey root_;
};

constexpr std::string_view kDatabase = "Mime\\Database\\Content Type\\";

TEST(RegistryContentTypes, ExtensionKeysThenTableThenDatabase) {
    PrivateClasses classes;
    classes.Set(".txt", "Content Type", "text/x-registry");  // the registry beats the table
    classes.Set(".ZZQ", "Content Type", "application/x-zzq");
    classes.Set(".empty", "Content Type", "");
    classes.CreateKey(".gif");  // a key without the value: the table answers
    classes.Set(".long", "Content Type", std::string(1024, 'x'));
    classes.Set(std::string(kDatabase) + "application/x-only", "Extension", ".OnlyX");
    classes.Set(std::string(kDatabase) + "application/x-other", "Extension", ".other");
    classes.CreateKey(std::string(kDatabase) + "application/x-no-extension");
    classes.Set(std::string(kDatabase) + "image/x-database-gif", "Extension", ".gif");

    const ContentTypeLookup lookup(std::make_shared<RegistryExtensionTypes>(classes.Root()),
                                   std::make_shared<RegistryMimeDatabase>(classes.Root()));
    const struct {
        const char* extension;
        std::optional<std::string> type;
    } cases[] = {
        {".txt", "text/x-registry"},
        {"txt", "text/x-registry"},
        {".zzq", "application/x-zzq"},  // key names ignore letter case
        {".empty", std::nullopt},       // an empty type is no type
        {".gif", "image/gif"},
        {".long", std::nullopt},
        {".onlyx", "application/x-only"},  // the database's value ignores letter case
        {"other", "application/x-other"},
        {".rtf", "text/rtf"},
        {".unknownext", std::nullopt},
        {".", std::nullopt},
        {"..\\.txt", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup.LookupContentType(c.extension), c.type) << c.extension;
    EXPECT_EQ(lookup.LookupMimeDatabase(".gif"), "image/x-database-gif");
}

TEST(RegistryContentTypes, MissingKeysAreMisses) {
    PrivateClasses classes;
    EXPECT_EQ(RegistryExtensionTypes(classes.Root()).Find(".txt"), std::nullopt);
    EXPECT_EQ(RegistryMimeDatabase(classes.Root()).Find(".txt"), std::nullopt);
}

}  // namespace
}  // namespace quillpost
