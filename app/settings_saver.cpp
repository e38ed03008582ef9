/*
 * Carries out saves on one worker thread, which takes requests from a queue in order. The mutex
 * guards the queue and saving_; the worker and WaitUntilIdle wait on the same condition variable.
 */
#include "app/settings_saver.h"

namespace quillpost {

SettingsSaver::SettingsSaver(const SettingsStore& store)
    : store_(store), worker_([this](std::stop_token stop) { Run(stop); }) {}

SettingsSaver::~SettingsSaver() {
    WaitUntilIdle();
    worker_.request_stop();
    worker_.join();
}

void SettingsSaver::Save(unsigned groups, const MessageFields& fields, const MailOptions& options) {
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back({groups, fields, options});
    }
    changed_.notify_all();
}

bool SettingsSaver::Busy() const {
    const std::lock_guard lock(mutex_);
    return saving_ || !requests_.empty();
}

void SettingsSaver::WaitUntilIdle() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !saving_ && requests_.empty(); });
}

void SettingsSaver::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return !requests_.empty(); })) {
        Request request = std::move(requests_.front());
        requests_.pop_front();
        saving_ = true;
        // The store may take long, so the lock is let go and Save and Busy do not block meanwhile.
        // saving_ covers the request that has left the queue but is not stored yet.
        lock.unlock();
        store_.Save(request.groups, request.fields, request.options);
        lock.lock();
        saving_ = false;
        changed_.notify_all();
    }
}

}  // namespace quillpost
