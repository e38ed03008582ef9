#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/settings_store.h"

namespace quillpost {

// Saves groups of the settings on a worker thread, one after another in the
// order asked for: protecting a password may wait while the desktop's keyring
// asks the user to create or unlock it, and the windows stay live meanwhile.
// The values are copied when a save is asked for.
class SettingsSaver {
public:
    explicit SettingsSaver(const SettingsStore& store);
    // Finishes every save asked for.
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    void Save(unsigned groups, const MessageFields& fields, const MailOptions& options);
    // True while a save is asked for or under way.
    bool Busy() const;
    void WaitUntilIdle() const;

private:
    struct Request {
        unsigned groups;
        MessageFields fields;
        MailOptions options;
    };
    void Run(std::stop_token stop);

    const SettingsStore& store_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::deque<Request> requests_;
    bool saving_ = false;
    std::jthread worker_;
};

}  // namespace quillpost
