#include "platform/stop_guard.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillpost {

struct StopGuard::Registration {
    struct Relay {
        Registration* registration;
        void operator()() const noexcept { registration->Fire(); }
    };

    void Fire();

    // Recursive: a stop requested while the constructor registers runs Fire on the same thread.
    std::recursive_mutex mutex;
    std::function<void()> onStop;  // empty once the guard is gone
    std::stop_token token;
    std::optional<std::stop_callback<Relay>> callback;
    bool registering = true;
    bool fired = false;
    // Keeps the registration for the requesting thread while the callback may still run.
    std::shared_ptr<Registration> self;
};

namespace {

// Registrations whose guard is gone while a stop could still come. Each leaves
// once the stop came (the requesting thread removed its callback) or no source
// is left to request one (nothing can then run the callback: removing it does
// not wait). Never destroyed, so that a stop requested at exit finds it.
std::mutex& ParkedMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::vector<std::shared_ptr<StopGuard::Registration>>& Parked() {
    static auto* parked = new std::vector<std::shared_ptr<StopGuard::Registration>>;
    return *parked;
}

void SweepParked() {
    std::lock_guard parkedLock(ParkedMutex());
    std::vector<std::shared_ptr<StopGuard::Registration>>& parked = Parked();
    for (std::size_t i = 0; i < parked.size();) {
        StopGuard::Registration& registration = *parked[i];
        bool done = false;
        {
            // One in use now (its onStop may be running) is looked at again later.
            std::unique_lock lock(registration.mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                if (!registration.fired && !registration.token.stop_possible()) {
                    registration.callback.reset();
                    registration.self.reset();
                }
                done = registration.fired || !registration.callback;
            }
        }
        if (done) {
            parked[i] = std::move(parked.back());
            parked.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

void StopGuard::Registration::Fire() {
    std::shared_ptr<Registration> keep;  // released after the mutex
    std::lock_guard lock(mutex);
    fired = true;
    if (onStop) {
        const std::function<void()> call = std::move(onStop);
        onStop = nullptr;
        call();
    }
    // Called from inside the constructor, the callback never registered.
    if (registering) return;
    keep = std::move(self);
    // Destroyed on the requesting thread from inside its own call, the
    // callback is removed without a wait.
    callback.reset();
}

StopGuard::StopGuard(std::stop_token token, std::function<void()> onStop)
    : registration_(std::make_shared<Registration>()) {
    SweepParked();
    Registration& registration = *registration_;
    std::lock_guard lock(registration.mutex);
    registration.onStop = std::move(onStop);
    registration.token = token;
    registration.callback.emplace(token, Registration::Relay{&registration});
    registration.registering = false;
    // Already run, or never to run: either way the callback is not registered
    // or cannot be called, and goes without a wait.
    if (registration.fired || !token.stop_possible()) {
        registration.callback.reset();
        return;
    }
    registration.self = registration_;
}

StopGuard::~StopGuard() {
    Registration& registration = *registration_;
    bool park = false;
    {
        // Waits for an onStop running on another thread.
        std::lock_guard lock(registration.mutex);
        registration.onStop = nullptr;
        if (registration.callback && !registration.fired) {
            if (registration.token.stop_possible()) {
                // A stop may be under way: its thread removes the callback.
                park = true;
            } else {
                registration.callback.reset();
                registration.self.reset();
            }
        }
    }
    if (park) {
        std::lock_guard parkedLock(ParkedMutex());
        Parked().push_back(std::move(registration_));
    }
    SweepParked();
}

}  // namespace quillpost
