#include "app/settings_store.h"

#include "platform/hive_file.h"
#include "platform/secret_protection.h"

namespace quillpost {
namespace {

void ReadNumber(const HiveFile& hive, std::string_view key, std::string_view name, int32_t& field) {
    if (const auto number = hive.ReadNumber(key, name)) field = static_cast<int32_t>(*number);
}

void ReadText(const HiveFile& hive, std::string_view key, std::string_view name, std::string& field) {
    if (auto text = hive.ReadText(key, name)) field = std::move(*text);
}

void WriteNumber(HiveFile& hive, std::string_view key, std::string_view name, int32_t number) {
    hive.WriteNumber(key, name, static_cast<uint32_t>(number));
}

}  // namespace

std::string PresetKeyPath(SmtpPreset preset) {
    return std::string(kOptionsKey) + "\\" + std::string(PresetKeyName(preset));
}

SettingsStore::SettingsStore(std::string hivePath, std::shared_ptr<SecretProtector> protector)
    : hive_path_(std::move(hivePath)), protector_(std::move(protector)) {}

SettingsStore SettingsStore::ForCurrentUser() {
    return SettingsStore(DefaultHivePath().value_or(std::string{}), SecretProtector::ForCurrentUser());
}

void SettingsStore::Load(MessageFields& fields, MailOptions& options) const {
    const std::lock_guard lock(*hive_mutex_);
    unopened_passwords_ = {};
    if (hive_path_.empty()) return;
    const std::optional<HiveFile> hive = HiveFile::Open(hive_path_);
    if (!hive) return;

    if (hive->HasKey(kOptionsKey)) {
        ReadNumber(*hive, kOptionsKey, "MailType", fields.MailType);
        if (fields.MailType != 0 && fields.MailType != 1) fields.MailType = 0;
        ReadNumber(*hive, kOptionsKey, "BrowseOutputFolder", options.BrowseOutputFolder);
        ReadNumber(*hive, kOptionsKey, "OpenEml", options.OpenEml);
        ReadNumber(*hive, kOptionsKey, "SkipLastSentEmails", options.SkipLastSentEmails);
        ReadNumber(*hive, kOptionsKey, "SkipInvalidEmails", options.SkipInvalidEmails);
        ReadNumber(*hive, kOptionsKey, "SmtpServerOptions", options.SmtpServerOptions);
        ReadText(*hive, kOptionsKey, "SourceFile", fields.SourceFile);
        ReadText(*hive, kOptionsKey, "MailSubject", fields.MailSubject);
        ReadText(*hive, kOptionsKey, "MailFrom", fields.MailFrom);
        ReadText(*hive, kOptionsKey, "MailTo", fields.MailTo);
        ReadText(*hive, kOptionsKey, "MailCc", fields.MailCc);
        ReadText(*hive, kOptionsKey, "MailBcc", fields.MailBcc);
    }

    for (SmtpPreset preset : kSmtpPresets) {
        const std::string key = PresetKeyPath(preset);
        if (!hive->HasKey(key)) continue;
        SmtpAccount& account = options.Account(preset);
        ReadText(*hive, key, "SmtpServer", account.SmtpServer);
        ReadNumber(*hive, key, "SmtpPort", account.SmtpPort);
        ReadNumber(*hive, key, "SrvReqSSL", account.SrvReqSSL);
        ReadNumber(*hive, key, "SrvReqAuth", account.SrvReqAuth);
        ReadText(*hive, key, "AuthName", account.AuthName);
        // Protected as binary; a text is an older or hand-written password taken as it stands.
        auto& unopened = unopened_passwords_[static_cast<size_t>(preset)];
        if (const HiveValue* pass = hive->Find(key, "AuthPass")) {
            if (pass->type == static_cast<uint32_t>(HiveType::Binary)) {
                auto text = protector_ ? protector_->Unprotect(pass->data) : std::nullopt;
                if (text) {
                    account.AuthPass = std::move(*text);
                } else {
                    unopened = account.AuthPass;
                }
            } else if (pass->type == static_cast<uint32_t>(HiveType::Text)) {
                ReadText(*hive, key, "AuthPass", account.AuthPass);
            }
        }
    }
}

bool SettingsStore::Save(unsigned groups, const MessageFields& fields,
                         const MailOptions& options) const {
    if (groups == 0) return false;
    if (hive_path_.empty()) return false;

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
                keepStored = unopened_passwords_[index] && *unopened_passwords_[index] == password;
            }
            if (!keepStored && protector_) sealed[index] = protector_->Protect(password);
        }
    }

    const std::lock_guard lock(*hive_mutex_);
    // Read first, so that values of other keys (the last-sent record, the
    // first-run marker, the other group) are written back unchanged.
    std::optional<HiveFile> hive = HiveFile::Open(hive_path_);
    if (!hive) return false;  // a file that exists but cannot be read is not replaced
    hive->CreateKey(kOptionsKey);

    if (groups & kOptionGroup) {
        WriteNumber(*hive, kOptionsKey, "BrowseOutputFolder", options.BrowseOutputFolder);
        WriteNumber(*hive, kOptionsKey, "OpenEml", options.OpenEml);
        WriteNumber(*hive, kOptionsKey, "SkipLastSentEmails", options.SkipLastSentEmails);
        WriteNumber(*hive, kOptionsKey, "SkipInvalidEmails", options.SkipInvalidEmails);
        WriteNumber(*hive, kOptionsKey, "SmtpServerOptions", options.SmtpServerOptions);
        for (SmtpPreset preset : kSmtpPresets) {
            const std::string key = PresetKeyPath(preset);
            const SmtpAccount& account = options.Account(preset);
            hive->WriteText(key, "SmtpServer", account.SmtpServer);
            WriteNumber(*hive, key, "SmtpPort", account.SmtpPort);
            WriteNumber(*hive, key, "SrvReqSSL", account.SrvReqSSL);
            WriteNumber(*hive, key, "SrvReqAuth", account.SrvReqAuth);
            hive->WriteText(key, "AuthName", account.AuthName);
            const auto index = static_cast<size_t>(preset);
            if (sealed[index]) {
                hive->WriteBinary(key, "AuthPass", *sealed[index]);
                unopened_passwords_[index].reset();
            }
        }
    }
    if (groups & kMessageGroup) {
        WriteNumber(*hive, kOptionsKey, "MailType", fields.MailType);
        hive->WriteText(kOptionsKey, "SourceFile", fields.SourceFile);
        hive->WriteText(kOptionsKey, "MailSubject", fields.MailSubject);
        hive->WriteText(kOptionsKey, "MailFrom", fields.MailFrom);
        hive->WriteText(kOptionsKey, "MailTo", fields.MailTo);
        hive->WriteText(kOptionsKey, "MailCc", fields.MailCc);
        hive->WriteText(kOptionsKey, "MailBcc", fields.MailBcc);
    }
    return hive->Save();
}

uint32_t SettingsStore::TakeFirstRun() const {
    uint32_t marker = 1;
    if (hive_path_.empty()) return marker;
    const std::lock_guard lock(*hive_mutex_);
    std::optional<HiveFile> hive = HiveFile::Open(hive_path_);
    if (!hive) return marker;
    if (const auto stored = hive->ReadNumber(kOptionsKey, "FirstRun")) marker = *stored;
    if (marker != 0) {
        hive->WriteNumber(kOptionsKey, "FirstRun", 0);
        hive->Save();
    }
    return marker;
}

}  // namespace quillpost
