#include "delivery/session_stop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace quillpost {

SessionStop::SessionStop(std::stop_token token)
    : token_(token), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    callback_.emplace(token_, [this] { Signal(); });
}

SessionStop::~SessionStop() {
    // A stop requested while the session ends must not write to a closed (or
    // already reused) descriptor: the callback's removal waits for a running one.
    callback_.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void SessionStop::Signal() {
    std::lock_guard lock(reportMutex_);
    std::uint64_t one = 1;
    if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
        // A full counter is still readable, so the wake-up is not lost.
    }
}

bool SessionStop::SleepFor(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        if (Requested()) return false;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        pollfd wake{wakeFd_, POLLIN, 0};
        poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 1'000'000'000)));
    }
}

bool SessionStop::IfRunning(const std::function<void()>& report) const {
    std::lock_guard lock(reportMutex_);
    if (token_.stop_requested()) return false;
    report();
    return true;
}

}  // namespace quillpost
