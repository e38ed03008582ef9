#include "app/settings_store.h"

#include "platform/settings_hive.h"
#include "platform/secret_protection.h"

#include <variant>

namespace quillpost {
namespace {

// Each stored value once: its name, and the member it is read into and written from.
template <typename Record>
using StoredMember = std::variant<int32_t Record::*, std::string Record::*>;

template <typename Record>
struct StoredValue {
    std::string_view name;
    StoredMember<Record> member;
};

// Under the Options key: the option group's switches and the active preset.
constexpr StoredValue<MailOptions> kOptionValues[] = {
    {"BrowseOutputFolder", &MailOptions::BrowseOutputFolder},
    {"OpenEml", &MailOptions::OpenEml},
    {"SkipLastSentEmails", &MailOptions::SkipLastSentEmails},
    {"SkipInvalidEmails", &MailOptions::SkipInvalidEmails},
    {"TextAlternative", &MailOptions::TextAlternative},
    {"LeaveOutScripts", &MailOptions::LeaveOutScripts},
    {"MergeList", &MailOptions::MergeList},
    {"SuppressionList", &MailOptions::SuppressionList},
    {"MergeRate", &MailOptions::MergeRate},
    {"UnsubscribeUrl", &MailOptions::UnsubscribeUrl},
    {"UnsubscribeMailto", &MailOptions::UnsubscribeMailto},
    {"ListId", &MailOptions::ListId},
    {"ReplyTo", &MailOptions::ReplyTo},
    {"PrecedenceBulk", &MailOptions::PrecedenceBulk},
    {"AutoSubmitted", &MailOptions::AutoSubmitted},
    {"ExtraHeaders", &MailOptions::ExtraHeaders},
    {"SmtpServerOptions", &MailOptions::SmtpServerOptions},
};

// Under the Options key: the message group.
constexpr StoredValue<MessageFields> kMessageValues[] = {
    {"MailType", &MessageFields::MailType},       {"SourceFile", &MessageFields::SourceFile},
    {"MailSubject", &MessageFields::MailSubject}, {"MailFrom", &MessageFields::MailFrom},
    {"MailTo", &MessageFields::MailTo},           {"MailCc", &MessageFields::MailCc},
    {"MailBcc", &MessageFields::MailBcc},
};

// Under each preset's key, besides the protected password.
constexpr StoredValue<SmtpAccount> kAccountValues[] = {
    {"SmtpServer", &SmtpAccount::SmtpServer}, {"SmtpPort", &SmtpAccount::SmtpPort},
    {"SrvReqSSL", &SmtpAccount::SrvReqSSL},   {"SrvReqAuth", &SmtpAccount::SrvReqAuth},
    {"AuthName", &SmtpAccount::AuthName},     {"SrvReqStartTLS", &SmtpAccount::SrvReqStartTLS},
    {"SrvSignIn", &SmtpAccount::SrvSignIn},
};

template <typename Record, size_t Count>
void ReadValues(const SettingsKeys& hive, std::string_view key, const StoredValue<Record> (&values)[Count],
                Record& record) {
    for (const StoredValue<Record>& value : values) {
        if (const auto* number = std::get_if<int32_t Record::*>(&value.member)) {
            if (const auto stored = hive.ReadNumber(key, value.name)) record.*(*number) = static_cast<int32_t>(*stored);
        } else if (auto text = hive.ReadText(key, value.name)) {
            record.*std::get<std::string Record::*>(value.member) = std::move(*text);
        }
    }
}

template <typename Record, size_t Count>
void WriteValues(SettingsKeys& hive, std::string_view key, const StoredValue<Record> (&values)[Count],
                 const Record& record) {
    for (const StoredValue<Record>& value : values) {
        if (const auto* number = std::get_if<int32_t Record::*>(&value.member)) {
            hive.WriteNumber(key, value.name, static_cast<uint32_t>(record.*(*number)));
        } else {
            hive.WriteText(key, value.name, record.*std::get<std::string Record::*>(value.member));
        }
    }
}

}  // namespace

std::string PresetKeyPath(SmtpPreset preset) {
    return std::string(kOptionsKey) + "\\" + std::string(PresetKeyName(preset));
}

SettingsStore::SettingsStore(std::string hiveLocation, std::shared_ptr<SecretProtector> protector)
    : hive_(std::move(hiveLocation)), protector_(std::move(protector)) {}

SettingsStore SettingsStore::ForCurrentUser() {
    return SettingsStore(SettingsHive::DefaultLocation(), SecretProtector::ForCurrentUser());
}

void SettingsStore::Load(MessageFields& fields, MailOptions& options) const {
    const std::lock_guard lock(*hive_mutex_);
    unopened_passwords_ = {};
    for (SmtpPreset preset : kSmtpPresets) {
        default_passwords_[static_cast<size_t>(preset)] = options.Account(preset).AuthPass;
    }
    hive_.Read([&](const SettingsKeys& hive) {
        if (hive.HasKey(kOptionsKey)) {
            ReadValues(hive, kOptionsKey, kMessageValues, fields);
            if (fields.MailType != 0 && fields.MailType != 1) fields.MailType = 0;
            ReadValues(hive, kOptionsKey, kOptionValues, options);
        }

        for (SmtpPreset preset : kSmtpPresets) {
            const std::string key = PresetKeyPath(preset);
            if (!hive.HasKey(key)) continue;
            SmtpAccount& account = options.Account(preset);
            ReadValues(hive, key, kAccountValues, account);
            // Protected as binary; a text is an older or hand-written password taken as it stands.
            auto& unopened = unopened_passwords_[static_cast<size_t>(preset)];
            const std::optional<HiveValue> pass = hive.Value(key, "AuthPass");
            if (pass) {
                default_passwords_[static_cast<size_t>(preset)].reset();
                if (pass->type == static_cast<uint32_t>(HiveType::Binary) && pass->data.empty()) {
                    account.AuthPass.clear();  // no password: nothing was sealed
                } else if (pass->type == static_cast<uint32_t>(HiveType::Binary)) {
                    auto text = protector_ ? protector_->Unprotect(pass->data) : std::nullopt;
                    if (text) {
                        account.AuthPass = std::move(*text);
                    } else {
                        unopened = account.AuthPass;
                    }
                } else if (pass->type == static_cast<uint32_t>(HiveType::Text)) {
                    if (auto text = hive.ReadText(key, "AuthPass")) account.AuthPass = std::move(*text);
                }
            }
        }
    });
}

bool SettingsStore::Save(unsigned groups, const MessageFields& fields,
                         const MailOptions& options) const {
    if (groups == 0) return false;
    if (hive_.location().empty()) return false;

    // Sealing may wait for the keyring (a prompt to create or unlock it), so it
    // happens before the hive file is taken. A stored password that no key
    // opened stays while the field holds what it kept instead. Never stored in
    // the clear: without protection the old value stays too.
    std::array<std::optional<std::string>, 4> sealed;
    if (groups & kOptionGroup) {
        for (SmtpPreset preset : kSmtpPresets) {
            const auto index = static_cast<size_t>(preset);
            const std::string& password = options.Account(preset).AuthPass;
            bool keepStored = false;
            {
                const std::lock_guard lock(*hive_mutex_);
                keepStored = (unopened_passwords_[index] && *unopened_passwords_[index] == password) ||
                             (default_passwords_[index] && *default_passwords_[index] == password);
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

    const std::lock_guard lock(*hive_mutex_);
    // Other keys (the last-sent record, the first-run marker, the other group)
    // stay as they are; a hive file that exists but cannot be read is not replaced.
    return hive_.Update([&](SettingsKeys& hive) {
        hive.CreateKey(kOptionsKey);

        if (groups & kOptionGroup) {
            WriteValues(hive, kOptionsKey, kOptionValues, options);
            for (SmtpPreset preset : kSmtpPresets) {
                const std::string key = PresetKeyPath(preset);
                const SmtpAccount& account = options.Account(preset);
                WriteValues(hive, key, kAccountValues, account);
                const auto index = static_cast<size_t>(preset);
                if (sealed[index]) {
                    hive.WriteBinary(key, "AuthPass", *sealed[index]);
                    unopened_passwords_[index].reset();
                    default_passwords_[index].reset();
                }
            }
        }
        if (groups & kMessageGroup) {
            WriteValues(hive, kOptionsKey, kMessageValues, fields);
        }
        return true;
    });
}

uint32_t SettingsStore::TakeFirstRun() const {
    uint32_t marker = 1;
    const std::lock_guard lock(*hive_mutex_);
    hive_.Update([&](SettingsKeys& hive) {
        if (const auto stored = hive.ReadNumber(kOptionsKey, "FirstRun")) marker = *stored;
        if (marker == 0) return false;
        hive.WriteNumber(kOptionsKey, "FirstRun", 0);
        return true;
    });
    return marker;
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
    std::string path;
    hive_.Read([&](const SettingsKeys& hive) {
        path = hive.ReadText(kOptionsKey, "AddressBookFile").value_or(std::string{});
    });
    return path;
}

bool SettingsStore::SaveAddressBookFile(const std::string& path) const {
    return hive_.Update([&](SettingsKeys& hive) {
        hive.WriteText(kOptionsKey, "AddressBookFile", path);
        return true;
    });
}

}  // namespace quillpost
