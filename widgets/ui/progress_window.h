#pragma once

#include <wx/dialog.h>

#include "mime/ui/gauge_progress_target.h"

class wxStaticText;

namespace quillpost {

// The borderless status window shown while a message file is written: one
// line of text over a progress bar. Created on the heap over its parent; once
// its window is destroyed the object is gone too. Enter and Escape do nothing.
class ProgressWindow : public wxDialog {
public:
    // Creates the window (not yet shown), centred over the parent.
    static ProgressWindow* Create(wxWindow* parent);

    // Shows the window drawn at once, though the caller keeps the loop busy.
    bool Show(bool show = true) override;

    void SetStatusText(const wxString& text);
    // The bar, as the writers take it.
    ProgressTarget& Progress() { return progress_; }
    // Posts a close request: handled after the work in progress, it destroys the window.
    void RequestClose();

private:
    ProgressWindow() = default;
    void OnClose(wxCloseEvent& event);

    wxStaticText* status_ = nullptr;
    GaugeProgressTarget progress_;
};

}  // namespace quillpost
