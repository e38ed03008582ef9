#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

TEST(PathParts, NameExtensionAndFolder) {
    struct Case {
        std::string path;
        std::string name;
        std::optional<std::string> extension;
        std::optional<std::string> folder;
    };
    // The extension starts at the last dot of the file name. A dot that begins the name does not
    // count, nor does one in a folder, but a final dot gives ".". The folder keeps its closing
    // slash.
    const std::vector<Case> cases = {
        {"/home/u/logo.gif", "logo.gif", ".gif", "/home/u/"},
        {"logo.GIF", "logo.GIF", ".GIF", std::nullopt},
        {"/home/u.dir/README", "README", std::nullopt, "/home/u.dir/"},
        {"/a/font.pcf.z", "font.pcf.z", ".z", "/a/"},
        {"/a/.profile", ".profile", std::nullopt, "/a/"},
        {".profile", ".profile", std::nullopt, std::nullopt},
        {"/a/name.", "name.", ".", "/a/"},
        {"/folder/", "", std::nullopt, "/folder/"},
        {"/", "", std::nullopt, "/"},
        {"", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(DirectoryPart(c.path), c.folder) << c.path;
    }
}

TEST(PathQueries, ExistenceFolderAndSize) {
    const test::TempDir dir;
    const std::string file = dir.Write("five.txt", "12345");
    const std::string folder = dir.Path().string();
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(folder));
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_FALSE(IsDirectory(dir.File("missing")));
    EXPECT_EQ(FileSizeOf(file), 5u);
    EXPECT_EQ(FileSizeOf(dir.File("missing")), std::nullopt);
    EXPECT_EQ(FileExists(""), false);
}

TEST(PathQueries, ProgramFolderHoldsThisProgram) {
    const auto folder = ProgramFolder();
    // ASSERT, since the lines below dereference the value.
    ASSERT_TRUE(folder.has_value());
    EXPECT_NE(kPathSeparators.find(folder->back()), std::string_view::npos) << *folder;
    EXPECT_TRUE(IsDirectory(*folder));
}

}  // namespace
}  // namespace quillpost
