#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#endif

namespace quillpost {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// A shell link saved by the shell's own link object, as Explorer makes them.
bool MakeShortcut(const std::string& link, const std::string& target) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool made = false;
    IShellLinkW* shellLink = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shellLink->SetPath(fs::path(target).wstring().c_str())) &&
            SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            made = SUCCEEDED(file->Save(fs::path(link).wstring().c_str(), TRUE));
            file->Release();
        }
        shellLink->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return made;
}
constexpr const char* kLinkName = "report.lnk";
#else
bool MakeShortcut(const std::string& link, const std::string& target) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
}
constexpr const char* kLinkName = "report";
#endif

TEST(Shortcut, LeadsToItsTargetFileOrFolder) {
    test::TempDir dir;
    const std::string file = dir.Write("report.pdf", "%PDF");
    fs::create_directory(dir.Path() / "folder");
    const std::string folder = dir.File("folder");
    const std::string toFile = dir.File(kLinkName);
    const std::string toFolder = dir.File(std::string("folder-") + kLinkName);
    ASSERT_TRUE(MakeShortcut(toFile, file));
    ASSERT_TRUE(MakeShortcut(toFolder, folder));

    EXPECT_TRUE(IsShortcut(toFile));
    EXPECT_TRUE(IsShortcut(toFolder));
    EXPECT_FALSE(IsShortcut(file));
    EXPECT_FALSE(IsShortcut(folder));
    EXPECT_FALSE(IsShortcut(dir.File("missing")));
    const auto fileTarget = ShortcutTarget(toFile);
    ASSERT_TRUE(fileTarget);
    EXPECT_TRUE(fs::equivalent(*fileTarget, file)) << *fileTarget;
    const auto folderTarget = ShortcutTarget(toFolder);
    ASSERT_TRUE(folderTarget);
    EXPECT_TRUE(fs::equivalent(*folderTarget, folder)) << *folderTarget;
    // Not a shortcut at all: nothing to follow.
    EXPECT_EQ(ShortcutTarget(file), std::nullopt);
}

#ifdef _WIN32
TEST(Shortcut, ShellLinksAreKnownByTheirExtensionInAnyCase) {
    test::TempDir dir;
    const std::string file = dir.Write("notes.txt", "notes");
    const std::string upper = dir.File("NOTES.LNK");
    ASSERT_TRUE(MakeShortcut(upper, file));
    EXPECT_TRUE(IsShortcut(upper));
    EXPECT_TRUE(ShortcutTarget(upper));
    // A file that only bears the name is no link: it is taken as it is.
    const std::string fake = dir.Write("fake.lnk", "not a shell link");
    EXPECT_TRUE(IsShortcut(fake));
    EXPECT_EQ(ShortcutTarget(fake), std::nullopt);
}
#else
TEST(Shortcut, SymbolicLinksResolveOnlyToWhatExists) {
    test::TempDir dir;
    const std::string file = dir.Write("a/report.pdf", "%PDF");
    fs::create_directory(dir.Path() / "b");
    // Relative, through "..": from the link's own folder.
    ASSERT_TRUE(MakeShortcut(dir.File("b/link"), "../a/report.pdf"));
    const auto target = ShortcutTarget(dir.File("b/link"));
    ASSERT_TRUE(target);
    EXPECT_TRUE(fs::equivalent(*target, file));
    ASSERT_TRUE(MakeShortcut(dir.File("broken"), dir.File("gone.pdf")));
    EXPECT_TRUE(IsShortcut(dir.File("broken")));
    EXPECT_EQ(ShortcutTarget(dir.File("broken")), std::nullopt);
}
#endif

}  // namespace
}  // namespace quillpost
