#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "mime/resource_scanner.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

TEST(WindowsPathRules, LetterCaseSeparatorsDrivesAndShares) {
    EXPECT_TRUE(SamePath("C:\\Pages\\Logo.GIF", "c:\\pages\\logo.gif"));
    EXPECT_TRUE(SamePath("C:\\Caf\xc3\xa9\\\xc3\x89t\xc3\xa9.png", "c:\\CAF\xc3\x89\\\xc3\xa9T\xc3\x89.PNG"));
    EXPECT_FALSE(SamePath("C:\\a.gif", "C:\\b.gif"));
    EXPECT_EQ(PathKey("C:\\Caf\xc3\xa9"), PathKey("c:\\CAF\xc3\x89"));

    const struct {
        const char* path;
        std::size_t root;
    } roots[] = {
        {"C:/pics/a.gif", 3},
        {"c:/", 3},
        {"C:a.gif", 2},
        {"/pics/a.gif", 1},
        {"pics/a.gif", 0},
        {"1:/a.gif", 0},
        {"//server/share/a.gif", 15},
        {"//server/share", 14},
        {"//server", 8},
        {"", 0},
    };
    for (const auto& c : roots) EXPECT_EQ(PathRootLength(c.path), c.root) << c.path;

    const struct {
        const char* reference;
        const char* path;
    } urls[] = {
        {"file:///C|/pics/a.gif", "C:/pics/a.gif"},
        {"file:///C:/pics/a.gif", "C:/pics/a.gif"},
        {"file:///d|\\pics\\a.gif", "d:\\pics\\a.gif"},
        {"file:///pics/a.gif", "/pics/a.gif"},
        {"file:///C|", "C:"},
    };
    for (const auto& c : urls) EXPECT_EQ(FileUrlPath(c.reference), c.path) << c.reference;

    EXPECT_EQ(NativeSeparators("C:/pics/a.gif"), "C:\\pics\\a.gif");
    EXPECT_EQ(ResourceScanner::NormalizePath("C:/pics/../../a.gif"), "C:/a.gif");
    EXPECT_EQ(ResourceScanner::NormalizePath("//server/share/../x/./a.gif"), "//server/share/x/a.gif");
    EXPECT_EQ(ResourceScanner::NormalizePath("C:../a.gif"), "C:a.gif");
    EXPECT_EQ(FileNamePart("C:\\pics/a.gif"), "a.gif");
    EXPECT_EQ(DirectoryPart("C:\\pics/a.gif"), "C:\\pics/");
}

TEST(WindowsPathRules, AbsolutePathsInUtf8) {
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::string folder = Narrow(current);
    // The root of a drive already ends in a backslash, any other folder does not.
    if (folder.back() != '\\') folder += '\\';
    EXPECT_EQ(AbsolutePath("Caf\xc3\xa9/a.htm"), folder + "Caf\xc3\xa9\\a.htm");
    EXPECT_EQ(AbsolutePath("D:\\x\\..\\y.htm"), "D:\\y.htm");
    EXPECT_EQ(AbsolutePath(""), "");
}

// A page's references as Windows spells them find one file, whatever their case,
// separators or URL form; the part's path has the system's separators.
TEST(WindowsPathRules, PageReferencesFindOneResource) {
    static std::atomic<int> next{0};
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() /
        ("quillpost-paths-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++));
    std::filesystem::create_directories(scratch);
    const std::string folder = Narrow(scratch.wstring());
    ASSERT_TRUE(CreateFolders(folder + "\\Pics \xc3\xa9"));
    ASSERT_TRUE(File::Open(folder + "\\Pics \xc3\xa9\\Logo.gif", FileAccess::Write).WriteAll("GIF89a"));
    std::string url = folder;
    url[1] = '|';
    for (char& c : url) {
        if (c == '\\') c = '/';
    }

    const std::string page =
        "<img src=\"Pics \xc3\xa9\\Logo.gif\"><img src=\"PICS%20%C3%89/LOGO.GIF\">"
        "<img src=\"file:///" +
        url +
        "/pics \xc3\xa9/logo.gif\">"
        "<img src=\"" +
        folder + "\\pics \xc3\xa9\\.\\LOGO.gif\">";
    ResourceScanner scanner("testhost", [] { return 7; });
    scanner.SetPageFolder(folder + "\\");
    scanner.SetPage(page);
    scanner.CollectAllReferences();
    ASSERT_EQ(scanner.Resources().Size(), 1u);
    EXPECT_EQ(scanner.Resources().Entries()[0].path, folder + "\\Pics \xc3\xa9\\Logo.gif");
    EXPECT_EQ(scanner.Rewrites().Size(), 4u);

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace quillpost
