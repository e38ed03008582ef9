#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "tests/ui_support/wx_test.h"
#include "widgets/ui/progress_window.h"

#include <chrono>
#include <thread>

namespace quillpost {
namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxPoint(100, 100), wxSize(600, 400));
        test::ShowAndSettle(parent_);
        window_ = ProgressWindow::Create(parent_);
        test::ShowAndSettle(window_);
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        parent_->Destroy();
        test::PumpEvents();
    }

    wxGauge* Bar() const { return wxDynamicCast(window_->FindWindow(1110), wxGauge); }

    void PressKey(int key) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetEventObject(window_);
        window_->GetEventHandler()->ProcessEvent(press);
        test::PumpEvents();
    }

    wxFrame* parent_ = nullptr;
    wxWeakRef<ProgressWindow> window_;
};

TEST_F(ProgressWindowTest, ShowsTextAndBarFromItsTemplate) {
    auto* label = wxDynamicCast(window_->FindWindow(1053), wxStaticText);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(Bar(), nullptr);
    window_->SetStatusText("Creating email...");
    EXPECT_EQ(label->GetLabel(), "Creating email...");
    EXPECT_EQ(window_->GetClientSize(), window_->ConvertDialogToPixels(wxSize(320, 38)));
    // Centred over its parent.
    const wxPoint centre = window_->GetScreenRect().GetPosition() + window_->GetSize() / 2;
    const wxPoint parentCentre = parent_->GetScreenRect().GetPosition() + parent_->GetSize() / 2;
    EXPECT_NEAR(centre.x, parentCentre.x, 2);
    EXPECT_NEAR(centre.y, parentCentre.y, 2);
}

TEST_F(ProgressWindowTest, EnterAndEscapeLeaveItOpen) {
    PressKey(WXK_ESCAPE);
    PressKey(WXK_RETURN);
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->IsShown());
}

TEST_F(ProgressWindowTest, CloseRequestDestroysWindowAndObjectLater) {
    window_->RequestClose();
    EXPECT_TRUE(window_) << "the request is posted, not handled at once";
    test::PumpEvents();
    EXPECT_FALSE(window_);
}

TEST_F(ProgressWindowTest, LargeRangesAreScaledNotWrapped) {
    ProgressTarget& progress = window_->Progress();
    const struct {
        unsigned maximum;
        int steps;
        int barRange;
        int barValue;
    } cases[] = {
        {10, 3, 10, 3},
        {65535, 65535, 65535, 65535},
        {70000, 35000, 65535, 32767},  // 16 bits would have wrapped to 4464
        {4000000000u, 0, 65535, 0},
        {5, 9, 5, 5},  // steps past the end stay at the end
        {0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        progress.SetRange(c.maximum);
        progress.SetStep(1);
        progress.SetPosition(0);
        for (int i = 0; i < c.steps; ++i) progress.StepIt();
        EXPECT_EQ(Bar()->GetRange(), c.barRange);
        EXPECT_EQ(Bar()->GetValue(), c.barValue);
    }
}

// What GTK drew, noted from the widgets' draw signals.
struct Drawn {
    std::string label;
    double fraction = -1;

    static gboolean Label(GtkWidget* widget, cairo_t*, gpointer self) {
        static_cast<Drawn*>(self)->label = gtk_label_get_text(GTK_LABEL(widget));
        return FALSE;
    }
    static gboolean Bar(GtkWidget* widget, cairo_t*, gpointer self) {
        static_cast<Drawn*>(self)->fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget));
        return FALSE;
    }
};

TEST(ProgressWindowPainting, DrawsWhileTheWindowThreadWrites) {
    // As in the program: the writer runs inside a command, within the running
    // loop, and returns to it only when the message is written.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxPoint(100, 100), wxSize(600, 400));
    test::ShowAndSettle(parent);
    wxWeakRef<ProgressWindow> window = ProgressWindow::Create(parent);
    Drawn drawn;
    g_signal_connect(window->FindWindow(1053)->GetHandle(), "draw", G_CALLBACK(Drawn::Label), &drawn);
    g_signal_connect(window->FindWindow(1110)->GetHandle(), "draw", G_CALLBACK(Drawn::Bar), &drawn);

    window->Show();
    window->SetStatusText("Creating email...");
    ProgressTarget& progress = window->Progress();
    progress.SetRange(2);
    progress.SetStep(1);
    progress.SetPosition(0);
    // The desktop draws at most once a frame; the writer's work takes longer.
    for (int step = 0; step < 2; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        progress.StepIt();
    }
    EXPECT_EQ(drawn.label, "Creating email...");
    EXPECT_EQ(drawn.fraction, 1.0);
    window->Destroy();
    parent->Destroy();
    test::PumpEvents();
}

TEST(GaugeProgressTarget, IgnoresCallsOnceTheBarIsGone) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* gauge = new wxGauge(frame, wxID_ANY, 100);
    GaugeProgressTarget progress(gauge);
    progress.SetRange(4);
    progress.SetStep(2);
    progress.StepIt();
    EXPECT_EQ(gauge->GetValue(), 2);
    delete gauge;
    progress.StepIt();  // must not touch the deleted bar
    EXPECT_EQ(progress.Position(), 4);
    frame->Destroy();
}

}  // namespace
}  // namespace quillpost
