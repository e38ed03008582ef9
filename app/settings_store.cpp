#include "app/settings_store.h"

#include "options/option_settings.h"
#include "platform/settings_hive.h"
#include "platform/secret_protection.h"

namespace quillpost {

std::string PresetKeyPath(SmtpPreset preset) {
    return std::string(kOptionsKey) + "\\" + std::string(PresetKeyName(preset));
}

SettingsStore::SettingsStore(std::string hiveLocation, std::shared_ptr<SecretProtector> protector)
    : hive_(std::move(hiveLocation)), protector_(std::move(protector)) {}

SettingsStore SettingsStore::ForCurrentUser() {
    return SettingsStore(SettingsHive::DefaultLocation(), SecretProtector::ForCurrentUser());
}

void SettingsStore::Load(MessageFields& fields, MailOptions& options) const {
    const std::lock_guard lock(*hiveMutex_);
    unopenedPasswords_ = {};
    for (SmtpPreset preset : kSmtpPresets) {
        defaultPasswords_[static_cast<size_t>(preset)] = options.Account(preset).authPass;
    }
    hive_.Read([&](const SettingsKeys& hive) {
        if (hive.HasKey(kOptionsKey)) {
            ReadSettings<MessageFields>(kMessageSettings, hive, kOptionsKey, fields);
            ReadSettings<MailOptions>(kOptionSettings, hive, kOptionsKey, options);
        }

        for (SmtpPreset preset : kSmtpPresets) {
            const std::string key = PresetKeyPath(preset);
            if (!hive.HasKey(key)) continue;
            SmtpAccount& account = options.Account(preset);
            ReadSettings<SmtpAccount>(kAccountSettings, hive, key, account);
            // Protected as binary; a text is an older or hand-written password taken as it stands.
            auto& unopened = unopenedPasswords_[static_cast<size_t>(preset)];
            const std::optional<HiveValue> pass = hive.Value(key, "AuthPass");
            if (pass) {
                defaultPasswords_[static_cast<size_t>(preset)].reset();
                if (pass->type == static_cast<uint32_t>(HiveType::Binary) && pass->data.empty()) {
                    account.authPass.clear();  // no password: nothing was sealed
                } else if (pass->type == static_cast<uint32_t>(HiveType::Binary)) {
                    auto text = protector_ ? protector_->Unprotect(pass->data) : std::nullopt;
                    if (text) {
                        account.authPass = std::move(*text);
                    } else {
                        unopened = account.authPass;
                    }
                } else if (pass->type == static_cast<uint32_t>(HiveType::Text)) {
                    if (auto text = hive.ReadText(key, "AuthPass")) account.authPass = std::move(*text);
                }
            }
        }
    });
}

bool SettingsStore::Save(unsigned groups, const MessageFields& fields, const MailOptions& options) const {
    if (groups == 0) return false;
    if (hive_.Location().empty()) return false;

    // Sealing may wait for the keyring (a prompt to create or unlock it), so it
    // happens before the hive file is taken. A stored password that no key
    // opened stays while the field holds what it kept instead. Never stored in
    // the clear: without protection the old value stays too.
    std::array<std::optional<std::string>, 4> sealed;
    if (groups & kOptionGroup) {
        for (SmtpPreset preset : kSmtpPresets) {
            const auto index = static_cast<size_t>(preset);
            const std::string& password = options.Account(preset).authPass;
            bool keepStored = false;
            {
                const std::lock_guard lock(*hiveMutex_);
                keepStored = (unopenedPasswords_[index] && *unopenedPasswords_[index] == password) ||
                             (defaultPasswords_[index] && *defaultPasswords_[index] == password);
            }
            // No password, nothing to seal: the keyring is not asked (its first use
            // may prompt the user to create it) before there is a secret to keep.
            if (keepStored) continue;
            if (password.empty()) {
                sealed[index] = std::string();
            } else if (protector_) {
                sealed[index] = protector_->Protect(password);
            }
        }
    }

    const std::lock_guard lock(*hiveMutex_);
    // Other keys (the last-sent record, the first-run marker, the other group)
    // stay as they are; a hive file that exists but cannot be read is not replaced.
    return hive_.Update([&](SettingsKeys& hive) {
        hive.CreateKey(kOptionsKey);

        if (groups & kOptionGroup) {
            WriteSettings<MailOptions>(kOptionSettings, hive, kOptionsKey, options);
            for (SmtpPreset preset : kSmtpPresets) {
                const std::string key = PresetKeyPath(preset);
                const SmtpAccount& account = options.Account(preset);
                WriteSettings<SmtpAccount>(kAccountSettings, hive, key, account);
                const auto index = static_cast<size_t>(preset);
                if (sealed[index]) {
                    hive.WriteBinary(key, "AuthPass", *sealed[index]);
                    unopenedPasswords_[index].reset();
                    defaultPasswords_[index].reset();
                }
            }
        }
        if (groups & kMessageGroup) {
            WriteSettings<MessageFields>(kMessageSettings, hive, kOptionsKey, fields);
        }
        return true;
    });
}

uint32_t SettingsStore::TakeFirstRun() const {
    ProgramState state;
    const std::lock_guard lock(*hiveMutex_);
    hive_.Update([&](SettingsKeys& hive) {
        kFirstRunSetting.Read(hive, kOptionsKey, state);
        if (state.firstRun == 0) return false;
        ProgramState taken = state;
        taken.firstRun = 0;
        kFirstRunSetting.Write(hive, kOptionsKey, taken);
        return true;
    });
    return state.firstRun;
}

std::vector<std::string> SettingsStore::Refusals() const {
    std::vector<std::string> refusals;
    if (std::string refusal = hive_.Refusal(); !refusal.empty()) refusals.push_back(std::move(refusal));
    if (protector_) {
        for (std::string& refusal : protector_->Refusals()) refusals.push_back(std::move(refusal));
    }
    return refusals;
}

void SettingsStore::RemoveLeftovers() const {
    hive_.RemoveLeftovers();
    if (protector_) protector_->RemoveLeftovers();
}

std::string SettingsStore::AddressBookFile() const {
    ProgramState state;
    hive_.Read([&](const SettingsKeys& hive) { kAddressBookFileSetting.Read(hive, kOptionsKey, state); });
    return state.addressBookFile;
}

bool SettingsStore::SaveAddressBookFile(const std::string& path) const {
    return hive_.Update([&](SettingsKeys& hive) {
        ProgramState state;
        state.addressBookFile = path;
        kAddressBookFileSetting.Write(hive, kOptionsKey, state);
        return true;
    });
}

}  // namespace quillpost
