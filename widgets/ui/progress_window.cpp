#include "widgets/ui/progress_window.h"

#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace quillpost {

namespace {

constexpr const char* kTemplate = "231";
const wxSize kTemplateSize{320, 38};  // dialog units

}  // namespace

ProgressWindow* ProgressWindow::Create(wxWindow* parent) {
    auto* window = new ProgressWindow;
    if (!wxXmlResource::Get()->LoadDialog(window, parent, kTemplate)) {
        // A broken installation: still a window, only without text and bar.
        window->wxDialog::Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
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
    if (show) PaintWindowsNow();
    return changed;
}

void ProgressWindow::SetStatusText(const wxString& text) {
    // Null when the resource failed to load or has no such control; the text is then dropped.
    if (!status_) return;
    status_->SetLabel(text);
    PaintWindowsNow();
}

void ProgressWindow::RequestClose() { wxQueueEvent(this, new wxCloseEvent(wxEVT_CLOSE_WINDOW, GetId())); }

void ProgressWindow::OnClose(wxCloseEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
    SetReturnCode(wxID_CANCEL);
    Destroy();
}

}  // namespace quillpost
