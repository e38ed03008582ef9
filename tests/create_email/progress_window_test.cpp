/*
 * Exercises a live progress window and the adapter that drives its bar. The fixture shows a parent
 * frame, creates the window over it and finds the label and the bar by control id, so the checks
 * read what the controls hold. A close request is posted, so its effect is checked only after
 * PumpEvents has run. The last test uses the adapter alone on a plain gauge.
 */
#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "tests/ui_support/wx_test.h"
#include "widgets/ui/progress_window.h"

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
        // The hook event goes straight to the window's handler, so the test does not depend on
        // which control has the keyboard focus.
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetEventObject(window_);
        window_->GetEventHandler()->ProcessEvent(press);
        test::PumpEvents();
    }

    wxFrame* parent_ = nullptr;
    // Turns null when the window is destroyed, which lets TearDown skip a window that a test has
    // closed already.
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
    // Halving whole pixel sizes drops a half for odd ones, so exact equality is not required.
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
    // A maximum up to 65535 reaches the gauge unchanged. A larger one is shown as 65535 with the
    // value scaled down: 35000 * 65535 / 70000 = 32767.5, cut to 32767. A maximum of 0 gives a bar
    // of range 1 that stays at 0.
    const struct {
        unsigned maximum;
        int steps;
        int barRange;
        int barValue;
    } cases[] = {
        {10, 3, 10, 3},
        {65535, 65535, 65535, 65535},
        {70000, 35000, 65535, 32767},    // 16 bits would have wrapped to 4464
        {4000000000u, 0, 65535, 0},
        {5, 9, 5, 5},                    // steps past the end stay at the end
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
    // The first step led to 2 and this one to 4: the position keeps counting without a gauge.
    EXPECT_EQ(progress.Position(), 4);
    frame->Destroy();
}

}  // namespace
}  // namespace quillpost
