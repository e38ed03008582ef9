#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <string>
#include <thread>

#include "delivery/send_log_text.h"
#include "delivery/ui/send_log_window.h"
#include "tests/ui_support/expect_dialog.h"

namespace quillpost {
namespace {

using test::PumpEvents;

// Keys and clicks from the X server arrive some milliseconds after they are sent.
void Settle() {
    // Six rounds with 5 ms pauses give input about 30 ms to arrive, and events caused by other
    // events a later round to be handled in.
    for (int i = 0; i < 6; ++i) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

wxString Clipboard() {
    // Opens the clipboard and closes it again when the function returns.
    wxClipboardLocker lock;
    wxTextDataObject data;
    wxTheClipboard->GetData(data);
    return data.GetText();
}

void SetClipboard(const wxString& text) {
    wxClipboardLocker lock;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
}

class SendLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxPoint(60, 60), wxSize(700, 500));
        owner_->Bind(EVT_SENDMAIL_CANCEL, [this](wxCommandEvent&) { ++cancels_; });
        test::ShowAndSettle(owner_);
        window_ = SendLogWindow::Create(owner_);
        test::ShowAndSettle(window_);
    }
    void TearDown() override {
        // The close request is only posted, so the pump after it has to run before the owner is
        // destroyed.
        if (window_) window_->RequestClose();
        PumpEvents();
        owner_->Destroy();
        PumpEvents();
    }

    wxTextCtrl* Log() const { return wxDynamicCast(window_->FindWindow(1014), wxTextCtrl); }
    wxButton* Button(int id) const { return wxDynamicCast(window_->FindWindow(id), wxButton); }

    wxEventLoop loop_;
    // Makes loop_ the active event loop for the length of a test. Declared after loop_, so it is
    // destroyed first and never refers to a loop that is gone.
    wxEventLoopActivator activator_{&loop_};
    wxFrame* owner_ = nullptr;
    wxWeakRef<SendLogWindow> window_;
    int cancels_ = 0;
};

TEST_F(SendLogWindowTest, TemplateTitleControlsAndNoCloseBox) {
    EXPECT_EQ(window_->GetTitle(), "Information");
    EXPECT_EQ(window_->GetClientSize(), window_->ConvertDialogToPixels(wxSize(320, 170)));
    EXPECT_FALSE(window_->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(window_->HasFlag(wxSYSTEM_MENU));

    // The five controls in tab order, where the template puts them.
    const struct {
        int id;
        wxRect units;
        const char* label;
    } controls[] = {
        {1131, {254, 147, 59, 16}, "Cancel"},
        {1053, {7, 7, 306, 8}, ""},
        {1110, {7, 18, 306, 13}, nullptr},
        {1014, {7, 37, 306, 103}, nullptr},
        {1130, {7, 147, 83, 16}, "&Copy to Clipboard"},
    };
    const wxWindowList& children = window_->GetChildren();
    ASSERT_EQ(children.size(), 5u);
    auto child = children.begin();
    for (const auto& c : controls) {
        wxWindow* control = *child++;
        EXPECT_EQ(control->GetId(), c.id);
        EXPECT_EQ(control->GetPosition(), window_->ConvertDialogToPixels(c.units.GetPosition())) << c.id;
        EXPECT_EQ(control->GetSize(), window_->ConvertDialogToPixels(c.units.GetSize())) << c.id;
        if (c.label) {
            EXPECT_EQ(control->GetLabel(), c.label) << c.id;
        }
    }
    EXPECT_EQ(window_->GetDefaultItem(), nullptr);
    EXPECT_TRUE(Log()->IsMultiLine());
    EXPECT_EQ(wxDynamicCast(window_->FindWindow(1110), wxGauge)->GetRange(), 100);

    window_->SetStatusText("Creating email...");
    EXPECT_EQ(window_->StatusText(), "Creating email...");
}

TEST_F(SendLogWindowTest, AppendLogAddsOneLineEach) {
    window_->AppendLog("<<< EHLO host\r\n");
    window_->AppendLog(">>> 250 OK\n\n");
    window_->AppendLog("\r\nSent email successfully.");
    window_->AppendLog("two\r\nlines");
    // Breaks at the end of a text are replaced by one, but the break that starts the third text is
    // kept and shows as a blank line. The text can be read without processing events first.
    EXPECT_EQ(window_->LogText(), "<<< EHLO host\n>>> 250 OK\n\nSent email successfully.\ntwo\nlines\n");
    // Bytes a server sent in another encoding still show.
    window_->AppendLog(">>> 220 caf\xE9");
    // A lone E9 byte is not valid UTF-8. It is shown as the Latin-1 letter, which is C3 A9 in
    // UTF-8.
    EXPECT_TRUE(window_->LogText().EndsWith(wxString::FromUTF8(">>> 220 caf\xC3\xA9\n")));
}

TEST_F(SendLogWindowTest, LinesReachTheControlOncePerTurnOfTheLoop) {
    for (int i = 0; i < 1000; ++i) window_->AppendLog("<<< RCPT TO:<a" + std::to_string(i) + "@example.com>");
    PumpEvents();
    // Reads the control itself: all thousand lines have to be there, in order, after a single
    // pump.
    const wxString shown = Log()->GetValue();
    EXPECT_TRUE(shown.StartsWith("<<< RCPT TO:<a0@example.com>\n<<< RCPT TO:<a1@example.com>\n"));
    EXPECT_TRUE(shown.EndsWith("<<< RCPT TO:<a999@example.com>\n"));
}

TEST_F(SendLogWindowTest, StopsGrowingAtTheLimitAndKeepsWorking) {
    // Never shown, the control does not lay out ten megabytes of text, which only makes the test slow.
    window_->RequestClose();
    PumpEvents();
    window_ = SendLogWindow::Create(owner_);
    std::string line;  // 1,024 characters with its line break
    while (line.size() < 1023) line += line.size() % 64 == 63 ? ' ' : 'x';
    // Each entry is 1023 characters plus its line break, so these lines fill the limit to the last
    // character. The two texts that follow find no room and must leave no trace, not even a part.
    for (std::size_t i = 0; i < kSendLogLimit / 1024; ++i) window_->AppendLog(line);
    window_->AppendLog("cut");
    window_->AppendLog("gone");
    const wxString text = window_->LogText();
    EXPECT_EQ(text.length(), kSendLogLimit);
    EXPECT_TRUE(text.EndsWith(wxString(line) + "\n"));
    window_->SetStatusText("Sending email...OK");
    window_->SwitchToClose();
    test::ClickButton(window_, 1131);
    // Handles the queued wx events without a full pump, which would give the control time to start
    // on the text.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(cancels_, 1);
    // Gone before the control lays the text out in the background.
    delete window_.get();
}

TEST_F(SendLogWindowTest, TheButtonTellsTheOwnerWhateverItsTextAndEscapeDoesTheSame) {
    test::ClickButton(window_, 1131);
    PumpEvents();
    EXPECT_EQ(cancels_, 1);
    ASSERT_TRUE(window_) << "the owner closes the window, not the button";

    window_->SwitchToClose();
    EXPECT_EQ(Button(1131)->GetLabel(), "Close");
    test::ClickButton(window_, 1131);
    PumpEvents();
    EXPECT_EQ(cancels_, 2);

    wxUIActionSimulator sim;
    // Simulated keys go to whatever has the keyboard focus, so a control of this window must hold
    // it before Escape is sent.
    Button(1130)->SetFocus();
    Settle();
    sim.Char(WXK_ESCAPE);
    Settle();
    EXPECT_EQ(cancels_, 3);
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->IsShown());

    // The window manager's close (Alt+F4) does not hide it behind the owner's back either.
    window_->Close();
    PumpEvents();
    // Closing by the window manager counts as one more cancel, and the window stays until the
    // owner asks it to go.
    EXPECT_EQ(cancels_, 4);
    ASSERT_TRUE(window_);

    window_->RequestClose();
    EXPECT_TRUE(window_) << "the request is posted";
    PumpEvents();
    EXPECT_FALSE(window_);
}

TEST_F(SendLogWindowTest, CopyPutsTheWholeLogOnTheClipboard) {
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string line = ">>> 250 line " + std::to_string(i);
        window_->AppendLog(line);
        expected += line + "\n";
    }
    // Known content to start from, so the check below cannot pass on text left by another test.
    SetClipboard("before");
    test::ClickButton(window_, 1130);
    EXPECT_EQ(Clipboard(), wxString::FromUTF8(expected));
    EXPECT_EQ(cancels_, 0);
}

// Through the X server, as a user's keys and clicks come.
TEST_F(SendLogWindowTest, KeysAndTheContextMenuChangeNothingButTheMouseSelects) {
    window_->AppendLog("<<< EHLO host");
    window_->AppendLog(">>> 250 OK");
    PumpEvents();
    wxTextCtrl* log = Log();
    log->SetFocus();
    Settle();
    ASSERT_TRUE(log->HasFocus());
    SetClipboard("before");
    // A selection gives the keys something to act on: Ctrl+C or Ctrl+X would copy the first four
    // characters, and typing or Delete would replace or remove them.
    log->SetSelection(0, 4);

    wxUIActionSimulator sim;
    sim.Text("typed");
    for (const int key : {WXK_DELETE, WXK_BACK, WXK_RETURN, WXK_END, WXK_LEFT}) sim.Char(key);
    sim.Char('c', wxMOD_CONTROL);
    sim.Char('x', wxMOD_CONTROL);
    sim.Char('v', wxMOD_CONTROL);
    Settle();
    EXPECT_EQ(log->GetValue(), "<<< EHLO host\n>>> 250 OK\n");
    EXPECT_EQ(Clipboard(), "before");
    long from = -1, to = -1;
    // End and Left would normally collapse a selection, so finding 0 to 4 again shows that moving
    // keys are ignored as well.
    log->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 4);

    // A right click opens no menu.
    const wxPoint inside = log->ClientToScreen(wxPoint(20, 8));
    sim.MouseMove(inside);
    Settle();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Settle();
    // GTK shows a menu in a top-level window of the popup type, so a visible one means that a menu
    // is open. The caller owns the returned list but not the widgets in it, hence g_list_free
    // alone.
    GList* toplevels = gtk_window_list_toplevels();
    int menus = 0;
    for (GList* w = toplevels; w; w = w->next) {
        if (gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_POPUP &&
            gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            ++menus;
        }
    }
    g_list_free(toplevels);
    EXPECT_EQ(menus, 0);
    sim.Char(WXK_ESCAPE);  // would close a menu, had one opened
    Settle();

    // Dragging with the mouse still selects.
    log->SetSelection(0, 0);
    sim.MouseMove(log->ClientToScreen(wxPoint(4, 8)));
    Settle();
    // Press, move and release are separate steps with a pause after each, so the control sees a
    // drag and not a click. Both points have the same height and so stay on one line.
    sim.MouseDown();
    Settle();
    sim.MouseMove(log->ClientToScreen(wxPoint(60, 8)));
    Settle();
    sim.MouseUp();
    Settle();
    log->GetSelection(&from, &to);
    // How many characters lie between the two points depends on the font, so the test only asks
    // for a selection that is not empty.
    EXPECT_LT(from, to);
    EXPECT_EQ(log->GetValue(), "<<< EHLO host\n>>> 250 OK\n");
}

}  // namespace
}  // namespace quillpost
