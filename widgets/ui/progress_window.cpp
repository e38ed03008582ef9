#include "widgets/ui/progress_window.h"

#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>


namespace quillpost {

namespace {

constexpr const char* kTemplate = "231";
const wxSize kTemplateSize{320, 38};  // dialog units

// The writers run on the window thread, and GTK draws only from its loop (a
// window's Update() leaves a new window blank and a moved bar where it was).
// Let it draw now, handling drawing and window events only: input and queued
// commands wait until the work is done.
void PaintNow() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
}

}  // namespace

void GaugeProgressTarget::SetRange(unsigned maximum) {
    maximum_ = maximum;
    position_ = std::clamp<std::int64_t>(position_, 0, maximum_);
    if (gauge_) gauge_->SetRange(static_cast<int>(std::clamp(maximum_, 1u, kBarMaximum)));
    Show();
}

void GaugeProgressTarget::SetPosition(int position) {
    position_ = std::clamp<std::int64_t>(position, 0, maximum_);
    Show();
}

void GaugeProgressTarget::StepIt() {
    position_ = std::clamp<std::int64_t>(position_ + step_, 0, maximum_);
    Show();
}

void GaugeProgressTarget::Show() {
    if (!gauge_) return;
    const std::int64_t shown =
        maximum_ <= kBarMaximum ? position_ : position_ * kBarMaximum / maximum_;
    if (gauge_->GetValue() == shown) return;
    gauge_->SetValue(static_cast<int>(shown));
    // Painted only every 1/200 of the way: painting each of 65535 steps takes seconds.
    const std::int64_t range = gauge_->GetRange();
    if (shown == 0 || shown == range || (shown - painted_) * 200 >= range ||
        shown < painted_) {
        painted_ = shown;
        PaintNow();
    }
}

ProgressWindow* ProgressWindow::Create(wxWindow* parent) {
    auto* window = new ProgressWindow;
    if (!wxXmlResource::Get()->LoadDialog(window, parent, kTemplate)) {
        // A broken installation: still a window, only without text and bar.
        window->wxDialog::Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxBORDER_NONE);
    }
    const wxSize size = window->ConvertDialogToPixels(kTemplateSize);
    window->SetClientSize(size);
    if (wxWindow* frame = window->FindWindow("frame")) frame->SetSize(size);
    window->status_ = wxDynamicCast(window->FindWindow(1053), wxStaticText);
    window->progress_.Attach(wxDynamicCast(window->FindWindow(1110), wxGauge));
    // No button answers Escape, and none may: the window cannot be dismissed from the keyboard.
    window->SetEscapeId(wxID_NONE);
    window->Bind(wxEVT_CLOSE_WINDOW, &ProgressWindow::OnClose, window);
    window->CentreOnParent();
    return window;
}

bool ProgressWindow::Show(bool show) {
    const bool changed = wxDialog::Show(show);
    if (show) PaintNow();
    return changed;
}

void ProgressWindow::SetStatusText(const wxString& text) {
    if (!status_) return;
    status_->SetLabel(text);
    PaintNow();
}

void ProgressWindow::RequestClose() {
    wxQueueEvent(this, new wxCloseEvent(wxEVT_CLOSE_WINDOW, GetId()));
}

void ProgressWindow::OnClose(wxCloseEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
    SetReturnCode(wxID_CANCEL);
    Destroy();
}

}  // namespace quillpost
