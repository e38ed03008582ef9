#include "mime/ui/gauge_progress_target.h"

#include <wx/evtloop.h>

#include <algorithm>

namespace quillpost {

void PaintWindowsNow() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
}

void GaugeProgressTarget::SetRange(unsigned maximum) {
    maximum_ = maximum;
    position_ = std::clamp<std::int64_t>(position_, 0, maximum_);
    // At least 1, so that a maximum of 0 still gives the gauge a usable range.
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
    const std::int64_t shown = maximum_ <= kBarMaximum ? position_ : position_ * kBarMaximum / maximum_;
    if (gauge_->GetValue() == shown) return;
    gauge_->SetValue(static_cast<int>(shown));
    // Painted only every 1/200 of the way: painting each of 65535 steps takes seconds.
    const std::int64_t range = gauge_->GetRange();
    if (shown == 0 || shown == range || (shown - painted_) * 200 >= range || shown < painted_) {
        painted_ = shown;
        PaintWindowsNow();
    }
}

}  // namespace quillpost
