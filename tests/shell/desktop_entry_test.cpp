#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/desktop_entry.h"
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
    folder.Write("home/applications/.keep", "");
    folder.Write("system/applications/browser.desktop", "[Desktop Entry]\nExec=system\n");
    folder.Write("system/applications/kde/viewer.desktop", "[Desktop Entry]\nExec=kde\n");
    folder.Write("user/applications/browser.desktop", "[Desktop Entry]\nExec=user\n");
    const std::vector<std::string> dirs = {folder.File("home"), folder.File("user"), folder.File("system")};
    EXPECT_EQ(FindDesktopEntry("browser.desktop", dirs), folder.File("user/applications/browser.desktop"));
    EXPECT_EQ(FindDesktopEntry("kde-viewer.desktop", dirs), folder.File("system/applications/kde/viewer.desktop"));
    EXPECT_EQ(FindDesktopEntry("missing.desktop", dirs), std::nullopt);
    EXPECT_EQ(FindDesktopEntry("", dirs), std::nullopt);
    EXPECT_EQ(FindDesktopEntry("../system/applications/browser.desktop", dirs), std::nullopt);
}

}  // namespace
}  // namespace quillpost
