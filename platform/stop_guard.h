#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace quillpost {

// Calls onStop once when the token's stop is requested: on the requesting
// thread, or at once in the constructor when it was requested already. Once
// the guard is destroyed, onStop neither runs nor is still running.
//
// Destroying a std::stop_callback while its callback runs on another thread
// waits on the standard library's semaphore, and under mingw that wait can
// miss its wake-up and hang for good. The guard never destroys its callback
// from another thread once a stop may be under way: the requesting thread
// removes it from inside the call, and the destructor waits at most for a
// running onStop, on a plain mutex. onStop must not destroy its own guard.
class StopGuard {
public:
    StopGuard(std::stop_token token, std::function<void()> onStop);
    ~StopGuard();
    StopGuard(const StopGuard&) = delete;
    StopGuard& operator=(const StopGuard&) = delete;

    struct Registration;

private:
    std::shared_ptr<Registration> registration_;
};

}  // namespace quillpost
