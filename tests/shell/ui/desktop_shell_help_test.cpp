// The help book in its own window, found and closed by its title.
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/html/helpfrm.h>
#include <wx/bookctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <string>

#include "shell/ui/desktop_shell.h"
#include "tests/ui_support/composer_fixture.h"

namespace quillpost::test {
namespace {

std::vector<wxTopLevelWindow*> HelpWindows() {
    std::vector<wxTopLevelWindow*> found;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (top && !top->IsBeingDeleted() && top->GetTitle() == kHelpWindowTitle) found.push_back(top);
    }
    return found;
}

wxSplitterWindow* HelpPanes(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* splitter = wxDynamicCast(child, wxSplitterWindow)) return splitter;
        if (wxSplitterWindow* inner = HelpPanes(child)) return inner;
    }
    return nullptr;
}

// Waits until the toolkit has mapped the window (without a window manager, up
// to a second after it was shown).
void WaitUntilMapped(wxWindow* window) {
    for (int i = 0; i < 300 && !window->IsShownOnScreen(); ++i) {
        PumpEvents();
        wxMilliSleep(5);
    }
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

TEST(HelpWindow, BesideTheMainWindowItLeavesTheFocusThereWithItsContentsExpanded) {
    const std::string book = InstalledHelpBook();
    ASSERT_FALSE(book.empty()) << "the help book is not installed";
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 40), wxSize(500, 400));
    wxTheApp->SetTopWindow(main);
    ShowAndSettle(main);
    // Whether each window asked for the focus as it was mapped.
    static std::vector<std::pair<GtkWidget*, bool>> focusOnMap;
    focusOnMap.clear();
    const guint signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
            auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
            if (GTK_IS_WINDOW(widget)) focusOnMap.emplace_back(widget, gtk_window_get_focus_on_map(GTK_WINDOW(widget)));
            return TRUE;
        },
        nullptr, nullptr);
    DesktopShell shell(book);
    ASSERT_TRUE(shell.ShowHelp(ShowMode::Beside));
    PumpEvents();
    ASSERT_EQ(HelpWindows().size(), 1u);
    wxTopLevelWindow* help = HelpWindows()[0];
    // Without a window manager the toolkit maps a new window up to a second later.
    for (int i = 0; i < 300 && !help->IsShownOnScreen(); ++i) {
        PumpEvents();
        wxMilliSleep(5);
    }
    g_signal_remove_emission_hook(signal, hook);
    const auto mapped = std::find_if(focusOnMap.begin(), focusOnMap.end(),
                                     [&](const auto& seen) { return seen.first == help->GetHandle(); });
    ASSERT_NE(mapped, focusOnMap.end()) << focusOnMap.size() << " other windows mapped";
    EXPECT_FALSE(mapped->second) << "the help took the focus as it appeared";
    EXPECT_FALSE(help->GetScreenRect().Intersects(main->GetScreenRect()))
        << "help at " << help->GetScreenRect().x << "," << help->GetScreenRect().y << " " << help->GetScreenRect().width
        << "x" << help->GetScreenRect().height << ", main at " << main->GetScreenRect().x << ","
        << main->GetScreenRect().y << " " << main->GetScreenRect().width;
    EXPECT_FALSE(help->IsMaximized());
    EXPECT_EQ(main->GetScreenRect().GetPosition(), wxPoint(40, 40)) << "room enough: the main window stays";

    int trees = 0;
    std::function<void(wxWindow*)> check = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* tree = wxDynamicCast(child, wxTreeCtrl)) {
                ++trees;
                wxTreeItemIdValue cookie;
                for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
                     item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
                    if (tree->ItemHasChildren(item)) {
                        EXPECT_TRUE(tree->IsExpanded(item)) << tree->GetItemText(item);
                    }
                }
            }
            check(child);
        }
    };
    check(help);
    EXPECT_EQ(trees, 1);
    // Room enough for the contents beside a page wider than they are.
    wxSplitterWindow* panes = HelpPanes(help);
    ASSERT_NE(panes, nullptr);
    EXPECT_TRUE(panes->IsSplit());
    EXPECT_GT(help->GetClientSize().x - panes->GetSashPosition(), panes->GetSashPosition());

    shell.CloseHelp();
    for (int i = 0; i < 20 && !HelpWindows().empty(); ++i) PumpEvents();
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    PumpEvents();
}

// On a small screen (neither side of the main window has room for the help
// with its contents) the main window moves to an edge, the help takes the rest
// without covering it, and its page gets the whole help window.
TEST(HelpWindow, OnASmallScreenTheMainWindowMakesRoomAndThePageGetsTheHelpWindow) {
    const std::string book = InstalledHelpBook();
    ASSERT_FALSE(book.empty()) << "the help book is not installed";
    const wxRect area = wxDisplay(0u).GetClientArea();
    const int mainWidth = area.width * 4 / 5;
    auto* main =
        new wxFrame(nullptr, wxID_ANY, "main", wxPoint(area.x + area.width / 10, area.y + 20), wxSize(mainWidth, 400));
    wxTheApp->SetTopWindow(main);
    ShowAndSettle(main);
    DesktopShell shell(book);
    ASSERT_TRUE(shell.ShowHelp(ShowMode::Beside));
    PumpEvents();
    ASSERT_EQ(HelpWindows().size(), 1u);
    wxTopLevelWindow* help = HelpWindows()[0];
    WaitUntilMapped(help);
    const wxRect helpRect = help->GetScreenRect();
    const wxRect mainRect = main->GetScreenRect();
    EXPECT_EQ(mainRect.x, area.x) << "the main window stayed where it was";
    EXPECT_FALSE(helpRect.Intersects(mainRect)) << "help at " << helpRect.x << " " << helpRect.width
                                                << " wide, main at " << mainRect.x << " " << mainRect.width << " wide";
    EXPECT_TRUE(area.Contains(helpRect));
    EXPECT_GE(helpRect.width, area.width - mainRect.width - 1);
    wxSplitterWindow* panes = HelpPanes(help);
    ASSERT_NE(panes, nullptr);
    EXPECT_FALSE(panes->IsSplit()) << "the contents left the page "
                                   << help->GetClientSize().x - panes->GetSashPosition();
    // The toolbar's button brings the contents back.
    wxCommandEvent show(wxEVT_TOOL, wxID_HTML_PANEL);
    auto* frame = wxDynamicCast(help, wxHtmlHelpFrame);
    ASSERT_NE(frame, nullptr);
    frame->GetHelpWindow()->ProcessWindowEvent(show);
    EXPECT_TRUE(panes->IsSplit());

    shell.CloseHelp();
    for (int i = 0; i < 20 && !HelpWindows().empty(); ++i) PumpEvents();
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    PumpEvents();
}

// Whether every title of the contents ends inside the tree.
bool TitlesShowWhole(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    if (wxRect title; tree.GetBoundingRect(item, title, true) && title.GetRight() >= tree.GetClientSize().x)
        return false;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
        if (!TitlesShowWhole(tree, child)) return false;
    }
    return true;
}

// Whether GTK shows every tab of the book, none scrolled behind an arrow.
bool TabsShowWhole(wxWindow& book) {
    auto* notebook = GTK_NOTEBOOK(book.GetHandle());
    for (int page = 0; page < gtk_notebook_get_n_pages(notebook); ++page) {
        GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, page));
        if (!label || !gtk_widget_get_child_visible(label) || !gtk_widget_get_mapped(label)) return false;
        GtkAllocation at{};
        gtk_widget_get_allocation(label, &at);
        if (at.x + at.width > book.GetSize().x) return false;
    }
    return true;
}

// Beside a main window that leaves little room (a composer on a screen scaled
// up, for one), the contents pane is either hidden or shows its tabs and
// titles whole: never cut off. With room enough it is shown.
TEST(HelpWindow, BesideTheMainWindowTheContentsShowWholeOrStartHidden) {
    const std::string book = InstalledHelpBook();
    ASSERT_FALSE(book.empty()) << "the help book is not installed";
    const wxRect area = wxDisplay(0u).GetClientArea();
    for (const int room : {420, 540, 640, 760}) {
        SCOPED_TRACE("room " + std::to_string(room));
        auto* main = new wxFrame(nullptr, wxID_ANY, "main", area.GetPosition(), wxSize(area.width - room, 400));
        wxTheApp->SetTopWindow(main);
        ShowAndSettle(main);
        DesktopShell shell(book);
        ASSERT_TRUE(shell.ShowHelp(ShowMode::Beside));
        PumpEvents();
        ASSERT_EQ(HelpWindows().size(), 1u);
        wxTopLevelWindow* help = HelpWindows()[0];
        WaitUntilMapped(help);
        for (int i = 0; i < 20; ++i) PumpEvents();
        wxSplitterWindow* panes = HelpPanes(help);
        ASSERT_NE(panes, nullptr);
        if (room == 760) {
            EXPECT_TRUE(panes->IsSplit()) << "room enough for the contents beside the page";
        }
        if (panes->IsSplit()) {
            auto* tree = wxDynamicCast(panes->GetWindow1(), wxWindow);
            wxTreeCtrl* titles = nullptr;
            wxBookCtrlBase* tabs = nullptr;
            std::function<void(wxWindow*)> find = [&](wxWindow* window) {
                for (wxWindow* child : window->GetChildren()) {
                    if (auto* found = wxDynamicCast(child, wxTreeCtrl)) titles = found;
                    if (auto* found = wxDynamicCast(child, wxBookCtrlBase)) tabs = found;
                    find(child);
                }
            };
            find(tree);
            ASSERT_NE(titles, nullptr);
            ASSERT_NE(tabs, nullptr);
            EXPECT_TRUE(TitlesShowWhole(*titles, titles->GetRootItem()))
                << "contents " << panes->GetSashPosition() << " wide of " << help->GetClientSize().x;
            EXPECT_TRUE(TabsShowWhole(*tabs)) << "contents " << panes->GetSashPosition() << " wide";
        }
        shell.CloseHelp();
        for (int i = 0; i < 20 && !HelpWindows().empty(); ++i) PumpEvents();
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        PumpEvents();
    }
}

}  // namespace
}  // namespace quillpost::test
