#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_fields.h"
#include "options/server_settings.h"
#include "platform/setting.h"
#include "platform/settings_hive.h"

namespace quillpost {

class SecretProtector;

// Key paths of the program's settings in the user's hive.
inline constexpr std::string_view kProductKey = "Software\\Quillpost\\";
inline constexpr std::string_view kOptionsKey = "Software\\Quillpost\\Options";
// "Software\Quillpost\Options\<preset>".
std::string PresetKeyPath(SmtpPreset preset);

// The message fields under the Options key, in the order they are written; a
// stored MailType other than 0 or 1 reads as 0.
inline constexpr Setting<MessageFields> kMessageSettings[] = {
    StoredSetting<&MessageFields::mailType>("MailType").OneOf(0, 1),
    StoredSetting<&MessageFields::sourceFile>("SourceFile"),
    StoredSetting<&MessageFields::mailSubject>("MailSubject"),
    StoredSetting<&MessageFields::mailFrom>("MailFrom"),
    StoredSetting<&MessageFields::mailTo>("MailTo"),
    StoredSetting<&MessageFields::mailCc>("MailCc"),
    StoredSetting<&MessageFields::mailBcc>("MailBcc"),
};

// What the program keeps of its own under the Options key, outside both groups.
struct ProgramState {
    // Nonzero until the first start has shown the help.
    uint32_t firstRun = 1;
    // The vCard file the address book was last read from; empty when none was chosen yet.
    std::string addressBookFile;
};

inline constexpr Setting<ProgramState> kFirstRunSetting = StoredSetting<&ProgramState::firstRun>("FirstRun");
inline constexpr Setting<ProgramState> kAddressBookFileSetting =
    StoredSetting<&ProgramState::addressBookFile>("AddressBookFile");
inline constexpr Setting<ProgramState> kProgramStateSettings[] = {kFirstRunSetting, kAddressBookFileSetting};

// Keeps the message fields, the option set and the first-run marker between
// runs, in the user's settings hive. What cannot be read keeps its default; what
// cannot be written is not stored this time, and Save says so. Copies share one
// lock on the hive, so saves from several threads each write whole, current groups.
class SettingsStore {
public:
    // The groups Save writes.
    static constexpr unsigned kOptionGroup = 8;    // switches, active preset, four presets
    static constexpr unsigned kMessageGroup = 16;  // the seven message fields

    // The hive at hiveLocation (see SettingsHive); an empty one stores nothing.
    SettingsStore(std::string hiveLocation, std::shared_ptr<SecretProtector> protector);
    // The user's settings hive and password protection.
    static SettingsStore ForCurrentUser();

    // Reads every stored value over the fields, leaving absent ones as they are.
    void Load(MessageFields& fields, MailOptions& options) const;
    // Writes every value of the groups named. Returns true when every value was
    // stored; false for an empty set or when nothing could be stored.
    // Protecting the passwords of the option group may wait for the desktop's
    // keyring: the window saves that group through a SettingsSaver.
    bool Save(unsigned groups, const MessageFields& fields, const MailOptions& options) const;

    // The first-run marker, read and then cleared when set: nonzero at the first
    // start (and at every start while the settings cannot be stored).
    uint32_t TakeFirstRun() const;

    // The vCard file the address book was last read from ("AddressBookFile"
    // in the Options key); empty when none was chosen yet.
    std::string AddressBookFile() const;
    bool SaveAddressBookFile(const std::string& path) const;

    const std::string& HiveLocation() const { return hive_.Location(); }

    // The settings file and key files refused as untrusted, each with what to do;
    // empty when none is.
    std::vector<std::string> Refusals() const;
    // Removes what writes of the settings and keys killed midway left behind.
    void RemoveLeftovers() const;

private:
    SettingsHive hive_;
    std::shared_ptr<SecretProtector> protector_;
    std::shared_ptr<std::mutex> hiveMutex_ = std::make_shared<std::mutex>();
    // Per preset, the value a password field kept when no key opened its stored
    // password (the keyring may only be away this time). Save leaves such a stored
    // password alone while the field still holds that value.
    mutable std::array<std::optional<std::string>, 4> unopenedPasswords_;
    // Per preset, the password the defaults gave when the file stored none (the
    // relay's, which the program ships): not the user's secret, so Save does not
    // seal it, and the keyring is first asked when the user types a password.
    mutable std::array<std::optional<std::string>, 4> defaultPasswords_;
};

}  // namespace quillpost
