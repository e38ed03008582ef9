#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_folder.h"
#include "platform/build_info.h"
#include "platform/program_settings.h"
#include "shell/desktop_entry.h"
#include "shell/links.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

TEST(DesktopEntry, ExecLineComesFromTheDesktopEntryGroupOnly) {
    const char* entry =
        "[Desktop Entry]\n"
        "Name=Browser\n"
        "Exec = browser --new-window %u\n"
        "[Desktop Action private]\n"
        "Exec=browser --private %u\n";
    EXPECT_EQ(DesktopEntryExec(entry), "browser --new-window %u");
    EXPECT_EQ(DesktopEntryExec("[Desktop Action x]\nExec=other\n"), std::nullopt);
    EXPECT_EQ(DesktopEntryExec("[Desktop Entry]\nName=No program\n"), std::nullopt);
}

TEST(DesktopEntry, LaunchArgumentsStopAtThePlaceholderAndEndWithTheTarget) {
    const std::string target = "mailto:?subject=Quillpost - very COOL&body=x";
    const struct {
        const char* exec;
        std::vector<std::string> expected;
    } cases[] = {
        {"firefox-esr %u", {"firefox-esr", target}},
        // Arguments after the placeholder are dropped.
        {"browser --new-window %U --flag", {"browser", "--new-window", target}},
        {"\"/opt/My Browser/run\" \"%1\" -extra", {"/opt/My Browser/run", target}},
        {"browser --url=%u", {"browser", target}},
        // No placeholder: the whole line, then the target.
        {"browser --incognito", {"browser", "--incognito", target}},
        // Quoting and escapes of desktop entries; other field codes vanish.
        {"\"run \\\"it\\\"\" %i --title=100%% %f", {"run \"it\"", "--title=100%", target}},
        {"", {}},
        {"%u", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArgumentsFromExec(c.exec, target), c.expected) << c.exec;
    }
}

TEST(DesktopEntry, FoundInTheFirstDataFolderThatHoldsIt) {
    test::TempDir folder;
    folder.write("home/applications/.keep", "");
    folder.write("system/applications/browser.desktop", "[Desktop Entry]\nExec=system\n");
    folder.write("system/applications/kde/viewer.desktop", "[Desktop Entry]\nExec=kde\n");
    folder.write("user/applications/browser.desktop", "[Desktop Entry]\nExec=user\n");
    const std::vector<std::string> dirs = {folder.file("home"), folder.file("user"), folder.file("system")};
    EXPECT_EQ(FindDesktopEntry("browser.desktop", dirs), folder.file("user/applications/browser.desktop"));
    EXPECT_EQ(FindDesktopEntry("kde-viewer.desktop", dirs), folder.file("system/applications/kde/viewer.desktop"));
    EXPECT_EQ(FindDesktopEntry("missing.desktop", dirs), std::nullopt);
    EXPECT_EQ(FindDesktopEntry("", dirs), std::nullopt);
    EXPECT_EQ(FindDesktopEntry("../system/applications/browser.desktop", dirs), std::nullopt);
}

TEST(HelpLinks, AddressesComeFromTheProgramSettings) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "home_page = https://www.quillpost.example\n"
        "support_address = help@quillpost.example\n");
    EXPECT_EQ(HomePageLink(settings), "https://www.quillpost.example");
    EXPECT_EQ(UpdatePageLink(settings), std::string("https://www.quillpost.example/checkforupdates/?ver=") +
                                            "2.42&build=718");
    EXPECT_EQ(SupportMailLink(settings), "mailto:help@quillpost.example");
    EXPECT_EQ(RecommendationMailLink(settings),
              "mailto:?subject=Quillpost%20-%20very%20COOL%20application!!!"
              "&body=Download%20from%20https:%2F%2Fwww.quillpost.example");
}

// The values are encoded, so that what a setting holds cannot end the
// subject or body early or add fields of its own.
TEST(HelpLinks, ValuesInsideTheLinksAreEncoded) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "home_page = https://www.quillpost.example/?from=app&lang=en#top\n"
        "support_address = help+desk@quillpost.example?cc=x\n");
    EXPECT_EQ(RecommendationMailLink(settings),
              "mailto:?subject=Quillpost%20-%20very%20COOL%20application!!!"
              "&body=Download%20from%20https:%2F%2Fwww.quillpost.example%2F%3Ffrom%3Dapp%26lang%3Den%23top");
    EXPECT_EQ(SupportMailLink(settings), "mailto:help%2Bdesk@quillpost.example%3Fcc%3Dx");
}

TEST(DataFolder, DocumentsFolderFollowsTheUserDirsFile) {
    const struct {
        const char* userDirs;
        const char* expected;
    } cases[] = {
        {"", "/home/ann/Documents"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/ann/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/data/papers\"\n", "/data/papers"},
        // The home folder itself means the user has no documents folder: the default applies.
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/ann/Documents"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/home/ann/Documents"},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentsFolderFromUserDirs(c.userDirs, "/home/ann/"), c.expected) << c.userDirs;
    EXPECT_EQ(DocumentsFolderFromUserDirs("", ""), "");
}

TEST(DataFolder, SentAddressesPathIsInsideTheMadeDataFolder) {
    test::TempDir folder;
    const std::string documents = folder.file("Missing/Documents");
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
