#pragma once

#include <wx/gauge.h>
#include <wx/weakref.h>

#include <cstdint>

#include "mime/progress_target.h"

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

// The writers run on the window thread, and GTK draws only from its loop (a
// window's Update() leaves a new window blank and a moved bar where it was).
// Lets it draw now, handling drawing and window events only: input and queued
// commands wait until the work is done.
void PaintWindowsNow();

}  // namespace quillpost
