// The help book in its own window, found and closed by its title.
#include "shell/ui/desktop_shell.h"
#include "tests/composer/composer_fixture.h"

namespace quillpost::test {
namespace {

// These tests open the help book through DesktopShell and then look for its window among all the
// top-level windows of the process, since the shell hands out no pointer to it. Showing and
// closing take effect through the event loop, so each step is followed by PumpEvents, in a bounded
// loop where it may take longer. Because the window list is shared by the whole process, a test
// that opens the help also closes it, or the next one would count too many.
std::vector<wxTopLevelWindow*> HelpWindows() {
    std::vector<wxTopLevelWindow*> found;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        // A closed window can stay in the list until its deferred deletion, so those being deleted
        // do not count as open.
        if (top && !top->IsBeingDeleted() && top->GetTitle() == kHelpWindowTitle) found.push_back(top);
    }
    return found;
}

TEST(HelpWindow, OpensOnceIsRaisedAgainAndClosesOnRequest) {
    const std::string book = InstalledHelpBook();
    ASSERT_FALSE(book.empty()) << "the help book is not installed";
    DesktopShell shell(book);
    ASSERT_TRUE(shell.ShowHelp(ShowMode::Normal));
    PumpEvents();
    ASSERT_EQ(HelpWindows().size(), 1u);
    wxTopLevelWindow* window = HelpWindows()[0];
    EXPECT_TRUE(window->IsShown());

    EXPECT_TRUE(shell.ShowHelp(ShowMode::Normal));
    PumpEvents();
    // The same pointer, not just the same count: the second request must reuse the window instead
    // of replacing it.
    EXPECT_EQ(HelpWindows(), std::vector<wxTopLevelWindow*>{window});

    shell.CloseHelp();
    for (int i = 0; i < 20 && !HelpWindows().empty(); ++i) PumpEvents();
    EXPECT_TRUE(HelpWindows().empty());

    // It opens again after being closed.
    EXPECT_TRUE(shell.ShowHelp(ShowMode::Maximized));
    PumpEvents();
    EXPECT_EQ(HelpWindows().size(), 1u);
    shell.CloseHelp();
    for (int i = 0; i < 20 && !HelpWindows().empty(); ++i) PumpEvents();
}

TEST(HelpWindow, MissingBookOpensNothing) {
    DesktopShell shell("");
    EXPECT_FALSE(shell.ShowHelp(ShowMode::Normal));
    EXPECT_TRUE(HelpWindows().empty());
}

}  // namespace
}  // namespace quillpost::test
