#pragma once

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillpost::test {

// A place of the test's own for the user's settings, named as SettingsHive
// takes it: a hive file in a temporary folder on POSIX, a key below
// HKEY_CURRENT_USER on Windows. What was stored there goes with the object.
class SettingsPlace {
public:
    SettingsPlace();
    ~SettingsPlace();
    SettingsPlace(const SettingsPlace&) = delete;
    SettingsPlace& operator=(const SettingsPlace&) = delete;

    const std::string& Location() const { return location_; }

private:
    std::unique_ptr<TempDir> folder_;  // POSIX: holds the hive file
    std::string location_;
};

}  // namespace quillpost::test
