#include "delivery/session_stop.h"

#include <algorithm>
#include <cstdint>

namespace quillpost {

SessionStop::SessionStop(std::stop_token token) : token_(token), guard_(token_, [this] { Signal(); }) {}

void SessionStop::Signal() {
    std::lock_guard lock(reportMutex_);
    wake_.Raise();
}

bool SessionStop::SleepFor(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        if (Requested()) return false;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        WaitForWake(wake_, static_cast<int>(std::min<long long>(left.count(), 1'000'000'000)));
    }
}

bool SessionStop::IfRunning(const std::function<void()>& report) const {
    std::lock_guard lock(reportMutex_);
    if (token_.stop_requested()) return false;
    report();
    return true;
}

}  // namespace quillpost
