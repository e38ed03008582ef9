#include "tests/support/settings_place.h"

namespace quillpost::test {

SettingsPlace::SettingsPlace() : folder_(std::make_unique<TempDir>()), location_(folder_->File("settings.reg")) {}

SettingsPlace::~SettingsPlace() = default;

}  // namespace quillpost::test
