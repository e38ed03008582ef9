#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/weakref.h>

#include <cstdint>

#include "mime/progress_target.h"

class wxStaticText;

namespace quillpost {

// Drives a wxGauge as the writers' progress bar. A range above what the bar
// holds is scaled down to it instead of wrapping; steps stop at the maximum.
// The bar is drawn as it moves, while the window thread is busy writing.
// Calls after the gauge is gone do nothing.
class GaugeProgressTarget : public ProgressTarget {
public:
    static constexpr unsigned kBarMaximum = 65535;

    explicit GaugeProgressTarget(wxGauge* gauge = nullptr) : gauge_(gauge) {}
    void Attach(wxGauge* gauge) { gauge_ = gauge; }

    void SetRange(unsigned maximum) override;
    void SetStep(int step) override { step_ = step; }
    void SetPosition(int position) override;
    void StepIt() override;

    unsigned Maximum() const { return maximum_; }
    std::int64_t Position() const { return position_; }

private:
    void Show();

    wxWeakRef<wxGauge> gauge_;
    unsigned maximum_ = 100;
    int step_ = 10;
    std::int64_t position_ = 0;
    std::int64_t painted_ = 0;
};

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
