#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/data_folder.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

TEST(DataFolder, DocumentsFolderFollowsTheUserDirsFile) {
    const struct {
        const char* userDirs;
        const char* expected;
    } cases[] = {
        {"", "/home/ann/Documents"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         "/home/ann/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/data/papers\"\n", "/data/papers"},
        // The home folder itself means the user has no documents folder: the default applies.
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/ann/Documents"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/home/ann/Documents"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentsFolderFromUserDirs(c.userDirs, "/home/ann/"), c.expected) << c.userDirs;
    EXPECT_EQ(DocumentsFolderFromUserDirs("", ""), "");
}

TEST(DataFolder, SentAddressesPathIsInsideTheMadeDataFolder) {
    test::TempDir folder;
    const std::string documents = folder.File("Missing/Documents");
    // Joined with the system's separator where the name had none.
    const auto inside = [](const std::string& folder) {
        return test::TextOf(test::PathOf(folder) / "Quillpost" / "SentEmails.txt");
    };
    EXPECT_EQ(PrepareSentAddressesPath(documents), inside(documents));
    EXPECT_TRUE(std::filesystem::is_directory(documents + "/Quillpost"));
    EXPECT_FALSE(std::filesystem::exists(documents + "/Quillpost/SentEmails.txt"));
    // An existing folder is no error; an unknown documents folder gives no path.
    EXPECT_EQ(PrepareSentAddressesPath(documents + "/"), inside(documents + "/"));
    EXPECT_EQ(PrepareSentAddressesPath(""), "");
}

}  // namespace
}  // namespace quillpost
