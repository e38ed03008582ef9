#include <gtest/gtest.h>

#include "platform/path.h"

namespace quillpost {
namespace {

// File names on POSIX are bytes: letter case counts and a backslash is a character.
TEST(PosixPathRules, NamesCompareExactly) {
    EXPECT_TRUE(SamePath("/home/u/logo.gif", "/home/u/logo.gif"));
    EXPECT_FALSE(SamePath("/home/u/logo.gif", "/home/u/LOGO.gif"));
    EXPECT_EQ(PathKey("/home/U/Caf\xc3\xa9"), "/home/U/Caf\xc3\xa9");
    EXPECT_EQ(PathRootLength("/home/u"), 1u);
    EXPECT_EQ(PathRootLength("C:/pics/a.gif"), 0u);
    EXPECT_EQ(PathRootLength("//server/share"), 1u);
    EXPECT_EQ(NativeSeparators("a/b\\c"), "a/b\\c");
    EXPECT_EQ(FileUrlPath("file:///C|/pics/a.gif"), "/C|/pics/a.gif");
    EXPECT_EQ(FileUrlPath("file:///home/u/a.gif"), "/home/u/a.gif");
    EXPECT_EQ(AbsolutePath("/a/b"), "/a/b");
}

}  // namespace
}  // namespace quillpost
