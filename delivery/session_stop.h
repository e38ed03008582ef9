#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

#include "platform/socket.h"
#include "platform/stop_guard.h"

namespace quillpost {

// A session's view of its stop request. The request raises a wake signal that
// every wait polls besides its socket, so a cancel ends any wait at once. The
// request also waits for a report in progress (log line, outcome, sent-file
// write, a write to the server) to finish: once request_stop() has returned,
// the session sends, reports and records nothing more.
class SessionStop {
public:
    explicit SessionStop(std::stop_token token);
    SessionStop(const SessionStop&) = delete;
    SessionStop& operator=(const SessionStop&) = delete;

    bool Requested() const { return token_.stop_requested(); }
    std::stop_token Token() const { return token_; }
    // Raised once the stop was requested.
    const WakeSignal& Wake() const { return wake_; }
    // Waits for the duration; false when the stop came first.
    bool SleepFor(std::chrono::milliseconds duration) const;
    // Runs the report unless the stop was requested; returns whether it ran.
    bool IfRunning(const std::function<void()>& report) const;

private:
    void Signal();

    std::stop_token token_;
    WakeSignal wake_;
    mutable std::recursive_mutex reportMutex_;  // recursive: a receiver may cancel from inside a report
    // Runs on the requesting thread. Last, so that it goes first: a stop
    // requested while the session ends never raises a signal that is gone.
    StopGuard guard_;
};

}  // namespace quillpost
