/*
 * Picks a random key name for each object and deletes that key with its subkeys at the end. The
 * constructor only builds the text and creates nothing in the registry.
 */
#include "tests/support/settings_place.h"

#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/win32/wide.h"

namespace quillpost::test {
namespace {

constexpr char kTestsKey[] = "Software\\Quillpost Tests\\";

}  // namespace

SettingsPlace::SettingsPlace() {
    std::random_device random;
    char name[20];
    std::snprintf(name, sizeof name, "%08x%08x", random(), random());
    location_ = std::string("HKEY_CURRENT_USER\\") + kTestsKey + name;
}

SettingsPlace::~SettingsPlace() {
    // RegDeleteTreeW wants the path below the root key, so the part up to the first backslash is
    // cut off.
    const std::string key = location_.substr(location_.find('\\') + 1);
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(key).c_str());
}

}  // namespace quillpost::test
