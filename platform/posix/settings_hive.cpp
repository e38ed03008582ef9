#include "platform/settings_hive.h"

#include "platform/hive_file.h"
#include "platform/leftover_files.h"
#include "platform/owned_file.h"

namespace quillpost {

std::string SettingsHive::DefaultLocation() { return DefaultHivePath().value_or(std::string()); }

std::string SettingsHive::Refusal() const {
    if (location_.empty()) return {};
    Result<void> trusted = CheckFileTrusted(location_);
    return trusted ? std::string{} : std::move(trusted).error().text;
}

void SettingsHive::RemoveLeftovers() const {
    if (!location_.empty()) RemoveLeftoverUniqueFiles(location_ + ".");
}

bool SettingsHive::Read(const std::function<void(const SettingsKeys&)>& read) const {
    if (location_.empty()) return false;
    const Result<HiveFile, HiveFile::OpenFailure> hive = HiveFile::Open(location_);
    if (!hive) return false;
    read(*hive);
    return true;
}

bool SettingsHive::Update(const std::function<bool(SettingsKeys&)>& change) const {
    if (location_.empty()) return false;
    return HiveFile::Update(location_, [&](HiveFile& hive) { return change(hive); });
}

}  // namespace quillpost
