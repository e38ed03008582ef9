#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/statbmp.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/program_settings.h"
#include "shell/links.h"
#include "tests/ui_support/composer_fixture.h"
#include "tests/ui_support/expect_dialog.h"
#include "widgets/ui/about_dialog.h"
#include "widgets/contrast.h"
#include "widgets/ui/link_label.h"
#include "widgets/ui/native_controls.h"
#include "widgets/ui/program_icon.h"

namespace quillpost::test {
namespace {

const wxColour kHoverColour(255, 0, 0);

// The theme's link colours, which the labels take.
wxColour ThemeLink() { return DesktopLinkColours().value().link; }
wxColour ThemeVisited() { return DesktopLinkColours().value().visited; }

// PumpEvents only reaches the X server's events while an event loop is active.
class ActiveEventLoop {
public:
    ActiveEventLoop() : activator_(&loop_) {}

private:
    wxEventLoop loop_;
    wxEventLoopActivator activator_;
};

// Lets the pointer's events and the timers run for a while.
void Wait(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Pumps until the condition holds, for at most two seconds (a loaded
// machine may be slow to deliver the pointer's events and the timer).
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i) Wait(5);
    return condition();
}

// Labels in a frame, driven through the X server (XTEST) as a user's pointer would.
class LinkLabelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "LinkLabel", wxPoint(40, 40), wxSize(420, 200));
        panel_ = new wxPanel(frame_);
        test::ShowAndSettle(frame_);
        Away();
    }
    void TearDown() override {
        frame_->Destroy();
        PumpEvents();
    }
    void Over(wxWindow* window, int dx = 3) {
        sim_.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(dx, 3));
        Wait(40);
    }
    void Away() {
        sim_.MouseMove(frame_->GetScreenRect().GetPosition() + wxPoint(380, 170));
        Wait(40);
    }

    ActiveEventLoop loop_;
    wxUIActionSimulator sim_;
    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    RecordingShell shell_;
};

TEST_F(LinkLabelWindow, AnEmptyTextShowsTheTargetAndATextWithoutTargetIsItsOwnTarget) {
    auto* bare = new LinkLabel;
    bare->SetTarget("https://www.quillpost.example/");
    bare->Create(panel_, wxID_ANY, "", wxPoint(10, 10));
    EXPECT_EQ(bare->GetLabel(), "https://www.quillpost.example/");

    auto* named = new LinkLabel(panel_, wxID_ANY, "mailto:support@quillpost.example", wxPoint(10, 40));
    EXPECT_EQ(named->Target(), "mailto:support@quillpost.example");
    EXPECT_EQ(named->GetToolTipText(), "mailto:support@quillpost.example");
    named->SetTarget("https://www.quillpost.example/help/");
    EXPECT_EQ(named->GetToolTipText(), "https://www.quillpost.example/help/");
    EXPECT_EQ(named->GetLabel(), "mailto:support@quillpost.example");
}

TEST_F(LinkLabelWindow, HoveringUnderlinesInRedAndLeavingRestoresWithinTheTimer) {
    auto* link = new LinkLabel(panel_, wxID_ANY, "Visit Quillpost Homepage", wxPoint(10, 10));
    link->SetShell(&shell_);
    PumpEvents();
    EXPECT_FALSE(link->IsUnderlined());
    EXPECT_EQ(link->TextColour(), ThemeLink());
    EXPECT_NE(ThemeLink(), ThemeVisited());
    EXPECT_EQ(link->GetCursor().IsOk(), true);

    Over(link);
    ASSERT_TRUE(WaitFor([&] { return link->IsOver(); }));
    EXPECT_TRUE(link->IsUnderlined());
    EXPECT_EQ(link->TextColour(), kHoverColour);

    Away();
    EXPECT_TRUE(WaitFor([&] { return !link->IsOver(); }));
    EXPECT_FALSE(link->IsUnderlined());
    EXPECT_EQ(link->TextColour(), ThemeLink());

    // A visit, then the pointer leaves: the visited colour, no underline.
    Over(link);
    sim_.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return link->IsVisited(); }));
    EXPECT_EQ(shell_.effects, std::vector<std::string>{"open Visit Quillpost Homepage normal"});
    Away();
    EXPECT_TRUE(WaitFor([&] { return !link->IsOver() && !link->IsUnderlined(); }));
    EXPECT_EQ(link->TextColour(), ThemeVisited());
}

// Colours set in place of the theme's are kept, but never drawn unreadable:
// on a dark background the classic blue is lightened, and stays blue.
TEST_F(LinkLabelWindow, FixedColoursStayReadableOnADarkBackground) {
    auto* link = new LinkLabel(panel_, wxID_ANY, "Visit Quillpost Homepage", wxPoint(10, 10));
    link->SetLinkColours(wxColour(0, 0, 238), wxColour(85, 26, 139), kHoverColour);
    EXPECT_EQ(link->TextColour(), wxColour(0, 0, 238));
    const wxColour dark(0x35, 0x35, 0x35);
    panel_->SetBackgroundColour(dark);
    link->SetBackgroundColour(dark);
    const wxColour shown = link->TextColour();
    EXPECT_GE(ContrastRatio({shown.Red(), shown.Green(), shown.Blue()}, {0x35, 0x35, 0x35}), kReadableContrast);
    EXPECT_GT(shown.Blue(), shown.Red());
    EXPECT_GT(shown.Blue(), shown.Green());
}

// Sized to its text, each label keeps the edge its alignment names.
TEST_F(LinkLabelWindow, AutoSizeKeepsTheAlignedEdge) {
    struct Case {
        long style;
        int (*edge)(const wxRect&);
    };
    const Case cases[] = {
        {wxALIGN_LEFT, [](const wxRect& r) { return r.GetLeft(); }},
        {wxALIGN_RIGHT, [](const wxRect& r) { return r.GetRight(); }},
        {wxALIGN_CENTRE_HORIZONTAL, [](const wxRect& r) { return r.x * 2 + r.width; }},
        {wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL, [](const wxRect& r) { return r.y * 2 + r.height; }},
    };
    for (const Case& c : cases) {
        auto* link = new LinkLabel(panel_, wxID_ANY, "Feedback", wxPoint(60, 20), wxSize(300, 60), c.style);
        const int edge = c.edge(wxRect(60, 20, 300, 60));
        EXPECT_NEAR(c.edge(link->GetRect()), edge, 1) << c.style;
        const int narrow = link->GetSize().x;
        link->SetLabel("Feedback and Support for everyone");
        EXPECT_GT(link->GetSize().x, narrow);
        EXPECT_NEAR(c.edge(link->GetRect()), edge, 1) << c.style;
        if (!(c.style & wxALIGN_CENTRE_VERTICAL)) {
            EXPECT_EQ(link->GetPosition().y, 20);
        }
        link->Destroy();
    }
}

class AboutWindow : public LinkLabelWindow {
protected:
    void SetUp() override {
        LinkLabelWindow::SetUp();
        about_ = new AboutDialog(frame_, shell_, settings_);
        test::ShowAndSettle(about_);
        Away();
    }
    void TearDown() override {
        about_->Destroy();
        LinkLabelWindow::TearDown();
    }

    ProgramSettings settings_ = ProgramSettings::Parse(
        "home_page = https://www.quillpost.example/\nsupport_address = support@quillpost.example\n");
    AboutDialog* about_ = nullptr;
};

TEST_F(AboutWindow, LinksStayUnderlinedAfterAVisitAndTheButtonsOpenTheirPages) {
    LinkLabel* home = about_->Link(AboutDialog::kIdHomepageLink);
    LinkLabel* support = about_->Link(AboutDialog::kIdFeedbackLink);
    ASSERT_TRUE(home && support);
    EXPECT_EQ(home->GetLabel(), "Visit Quillpost Homepage");
    EXPECT_EQ(home->Target(), "https://www.quillpost.example/");
    EXPECT_EQ(support->Target(), "mailto:support@quillpost.example");
    EXPECT_TRUE(home->IsUnderlined());
    EXPECT_TRUE(support->IsUnderlined());

    Over(home);
    ASSERT_TRUE(WaitFor([&] { return home->IsOver(); }));
    EXPECT_EQ(home->TextColour(), kHoverColour);
    sim_.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return home->IsVisited(); }));
    // Over the link again after the click, then away: once the timer has seen
    // the pointer go, the link is no longer over.
    Over(home, 8);
    ASSERT_TRUE(WaitFor([&] { return home->IsOver(); }));
    Away();
    EXPECT_TRUE(WaitFor([&] { return !home->IsOver(); }));
    EXPECT_TRUE(home->IsUnderlined());
    EXPECT_EQ(home->TextColour(), ThemeVisited());
    EXPECT_TRUE(support->IsUnderlined());
    EXPECT_EQ(support->TextColour(), ThemeLink());

    ClickButton(about_, AboutDialog::kIdCheckUpdates);
    ClickButton(about_, AboutDialog::kIdTellAFriend);
    EXPECT_EQ(shell_.effects, (std::vector<std::string>{"open https://www.quillpost.example/ normal",
                                                        "open " + UpdatePageLink(settings_) + " normal",
                                                        "open " + RecommendationMailLink(settings_) + " normal"}));
    EXPECT_EQ(shell_.busy, (std::vector<bool>{true, true, true}));
}

// The box names the shell's reason under a heading and a blank line; the
// link loses its visited colour.
TEST_F(AboutWindow, AFailingLinkShowsTheReasonForItsCode) {
    LinkLabel* support = about_->Link(AboutDialog::kIdFeedbackLink);
    ASSERT_TRUE(support);
    const std::pair<int, std::string> cases[] = {
        {kShellNoAssociation, "There is no application associated\nwith the given filename extension."},
        {kShellFileNotFound, "The specified file was not found."},
        {kShellOutOfResources, "The operating system is out\nof memory or resources."},
        {7, "Unknown Error (7) occurred."},
    };
    for (const auto& [code, text] : cases) {
        shell_.openResult = kShellStarted;
        Over(support);
        sim_.MouseClick();
        ASSERT_TRUE(WaitFor([&] { return support->IsVisited(); }));

        shell_.openResult = code;
        std::string shown;
        long style = 0;
        wxTEST_DIALOG(
            {
                sim_.MouseClick();
                WaitFor([&] { return !support->IsVisited(); });
            },
            ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                shown = box->GetMessage().utf8_string();
                style = box->GetMessageDialogStyle();
                EXPECT_EQ(box->GetTitle(), "Quillpost");
                return wxID_OK;
            }));
        EXPECT_EQ(shown, "Unable to open hyperlink:\n\n" + text);
        EXPECT_TRUE(style & wxICON_EXCLAMATION);
        EXPECT_FALSE(support->IsVisited());
        Away();
    }
}

// What the window asks of the window manager (_MOTIF_WM_HINTS: flags,
// functions, decorations): none of its hints may offer minimising or maximising.
TEST_F(AboutWindow, OffersOnlyMovingAndClosingAndShowsTheProgramsIcon) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(about_->GetHandle()));
    ASSERT_NE(window, nullptr);
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    ASSERT_TRUE(gdk_property_get(window, gdk_atom_intern("_MOTIF_WM_HINTS", FALSE), GDK_NONE, 0, 5 * 4, FALSE, &type,
                                 &format, &length, &data));
    // GDK hands 32-bit items over as longs.
    ASSERT_GE(length, static_cast<gint>(3 * sizeof(long))) << length << " " << format;
    const auto* hints = reinterpret_cast<const long*>(data);
    constexpr long kFunctionsGiven = 1, kDecorationsGiven = 2;
    constexpr long kFunctionAll = 1, kFunctionMinimize = 8, kFunctionMaximize = 16, kFunctionClose = 32;
    constexpr long kDecorAll = 1, kDecorMinimize = 32, kDecorMaximize = 64;
    EXPECT_TRUE(hints[0] & kFunctionsGiven);
    EXPECT_EQ(hints[1] & (kFunctionAll | kFunctionMinimize | kFunctionMaximize), 0) << hints[1];
    EXPECT_TRUE(hints[1] & kFunctionClose);
    if (hints[0] & kDecorationsGiven) {
        EXPECT_EQ(hints[2] & (kDecorAll | kDecorMinimize | kDecorMaximize), 0) << hints[2];
    }
    g_free(data);
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(about_->GetHandle())));

    // The program's own picture, not a stand-in.
    auto* icon = wxDynamicCast(about_->FindWindow("icon"), wxStaticBitmap);
    ASSERT_NE(icon, nullptr);
    const wxImage shown = icon->GetBitmap().ConvertToImage();
    const wxImage own = ProgramIconBundle(wxSize(32, 32)).GetBitmap(shown.GetSize()).ConvertToImage();
    ASSERT_EQ(shown.GetSize(), own.GetSize());
    EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + 3 * shown.GetWidth() * shown.GetHeight(), own.GetData()));
}

TEST_F(ComposerTest, TheAboutCommandShowsTheAboutWindowModally) {
    RecordingComposer& composer = Open();
    std::string title;
    std::string product;
    wxTEST_DIALOG(
        {
            wxCommandEvent item(wxEVT_MENU, MenuIdOf(kIdAbout));
            composer.GetEventHandler()->ProcessEvent(item);
        },
        ExpectDialog<AboutDialog>([&](AboutDialog* about) {
            title = about->GetTitle().utf8_string();
            if (wxWindow* label = about->FindWindow("product")) product = label->GetLabel().utf8_string();
            return wxID_OK;
        }));
    EXPECT_EQ(title, "About Quillpost");
    EXPECT_EQ(product, "Quillpost v2.42 build 718");
}

// A tooltip shown when its button opens a dialog goes as the dialog comes.
TEST_F(ComposerTest, ADialogOpenedFromAButtonTakesItsTooltipAway) {
    const ActiveEventLoop loop;
    RecordingComposer& composer = Open();
    const auto tooltipShown = [] {
        bool shown = false;
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window; window = window->next) {
            auto* widget = static_cast<GtkWidget*>(window->data);
            shown = shown ||
                    (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkTooltipWindow") && gtk_widget_get_visible(widget));
        }
        g_list_free(windows);
        return shown;
    };
    wxWindow* button = composer.FindWindow(kIdLoadRecipients);
    wxUIActionSimulator pointer;
    pointer.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(5, 5));
    if (!WaitFor(tooltipShown)) GTEST_SKIP() << "no tooltip came up under the pointer";
    // The dialog really opens (no test hook in between): it is looked at from
    // within its own loop, then cancelled.
    bool shownWithDialog = true;
    bool dialogSeen = false;
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = wxDynamicCast(window, wxDialog);
            if (!dialog || !dialog->IsModal()) continue;
            dialogSeen = true;
            shownWithDialog = tooltipShown();
            dialog->EndModal(wxID_CANCEL);
        }
    });
    wxCommandEvent click(wxEVT_BUTTON, kIdLoadRecipients);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(shownWithDialog);
    pointer.MouseMove(composer.GetScreenRect().GetBottomRight() + wxPoint(40, 40));
}

}  // namespace
}  // namespace quillpost::test
