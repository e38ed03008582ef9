#include "oauth/grant_store.h"

#include "platform/secret_protection.h"
#include "platform/text.h"

namespace quillpost {
namespace {

constexpr std::string_view kGrantsKey = "Software\\Quillpost\\OAuth\\";

std::optional<std::string> Sealed(const SettingsKeys& keys, const std::string& key, std::string_view name,
                                  SecretProtector& protector, bool& unreadable) {
    const std::optional<HiveValue> value = keys.Value(key, name);
    if (!value || value->data.empty()) return std::string();
    std::optional<std::string> opened = protector.Unprotect(value->data);
    if (!opened) unreadable = true;
    return opened;
}

// The provider's settings as text; false when the key holds none.
bool ReadClient(const SettingsKeys& keys, const std::string& key, OAuthClient& client) {
    if (!keys.HasKey(key)) return false;
    const std::optional<OAuthProviderKind> kind = ProviderFromName(keys.ReadText(key, "Provider").value_or(""));
    if (!kind) return false;
    client = {};
    client.kind = *kind;
    client.tenant = keys.ReadText(key, "Tenant").value_or("");
    client.clientId = keys.ReadText(key, "ClientId").value_or("");
    client.endpoints.authorizeUrl = keys.ReadText(key, "AuthorizeUrl").value_or("");
    client.endpoints.tokenUrl = keys.ReadText(key, "TokenUrl").value_or("");
    client.endpoints.deviceUrl = keys.ReadText(key, "DeviceUrl").value_or("");
    client.endpoints.scope = keys.ReadText(key, "Scope").value_or("");
    return true;
}

}  // namespace

GrantStore::GrantStore(SettingsHive hive, std::shared_ptr<SecretProtector> protector)
    : hive_(std::move(hive)), protector_(std::move(protector)) {}

std::string GrantStore::KeyFor(std::string_view address) {
    if (address.empty() || address.size() > 254) return {};
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '\\') return {};
    return std::string(kGrantsKey) + LowerAscii(address);
}

bool GrantStore::LoadClient(std::string_view address, OAuthClient& client) const {
    const std::string key = KeyFor(address);
    if (key.empty()) return false;
    bool found = false;
    hive_.Read([&](const SettingsKeys& keys) { found = ReadClient(keys, key, client); });
    return found;
}

bool GrantStore::IsSignedIn(std::string_view address) const {
    const std::string key = KeyFor(address);
    if (key.empty()) return false;
    bool signedIn = false;
    hive_.Read([&](const SettingsKeys& keys) {
        const std::optional<HiveValue> refresh = keys.Value(key, "RefreshToken");
        const std::optional<HiveValue> access = keys.Value(key, "AccessToken");
        signedIn = (refresh && !refresh->data.empty()) || (access && !access->data.empty());
    });
    return signedIn;
}

GrantStore::LoadStatus GrantStore::Load(std::string_view address, StoredGrant& grant) const {
    const std::string key = KeyFor(address);
    if (key.empty()) return LoadStatus::NotSignedIn;
    LoadStatus status = LoadStatus::NotSignedIn;
    const bool read = hive_.Read([&](const SettingsKeys& keys) {
        grant = {};
        if (!ReadClient(keys, key, grant.client)) return;
        bool unreadable = false;
        grant.client.clientSecret = Sealed(keys, key, "ClientSecret", *protector_, unreadable).value_or("");
        grant.refreshToken = Sealed(keys, key, "RefreshToken", *protector_, unreadable).value_or("");
        grant.accessToken = Sealed(keys, key, "AccessToken", *protector_, unreadable).value_or("");
        grant.accessExpiresAt = keys.ReadNumber(key, "AccessExpires").value_or(0);
        if (unreadable) {
            status = LoadStatus::Unreadable;
        } else if (!grant.refreshToken.empty() || !grant.accessToken.empty()) {
            status = LoadStatus::Found;
        }
    });
    return read ? status : LoadStatus::Unreadable;
}

bool GrantStore::Save(std::string_view address, const StoredGrant& grant) const {
    const std::string key = KeyFor(address);
    if (key.empty()) return false;
    std::optional<std::string> secret = std::string();
    if (!grant.client.clientSecret.empty()) secret = protector_->Protect(grant.client.clientSecret);
    std::optional<std::string> refresh = std::string();
    if (!grant.refreshToken.empty()) refresh = protector_->Protect(grant.refreshToken);
    std::optional<std::string> access = std::string();
    if (!grant.accessToken.empty()) access = protector_->Protect(grant.accessToken);
    if (!secret || !refresh || !access) return false;  // nothing is ever stored in the clear
    return hive_.Update([&](SettingsKeys& keys) {
        keys.WriteText(key, "Provider", ProviderName(grant.client.kind));
        keys.WriteText(key, "Tenant", grant.client.tenant);
        keys.WriteText(key, "ClientId", grant.client.clientId);
        keys.WriteText(key, "AuthorizeUrl", grant.client.endpoints.authorizeUrl);
        keys.WriteText(key, "TokenUrl", grant.client.endpoints.tokenUrl);
        keys.WriteText(key, "DeviceUrl", grant.client.endpoints.deviceUrl);
        keys.WriteText(key, "Scope", grant.client.endpoints.scope);
        keys.WriteBinary(key, "ClientSecret", *secret);
        keys.WriteBinary(key, "RefreshToken", *refresh);
        keys.WriteBinary(key, "AccessToken", *access);
        // Seconds since 1970 fit a DWORD until 2106.
        keys.WriteNumber(key, "AccessExpires", static_cast<std::uint32_t>(grant.accessExpiresAt));
        return true;
    });
}

bool GrantStore::Forget(std::string_view address) const {
    const std::string key = KeyFor(address);
    if (key.empty()) return false;
    return hive_.Update([&](SettingsKeys& keys) {
        if (!keys.HasKey(key)) return true;
        keys.WriteBinary(key, "RefreshToken", "");
        keys.WriteBinary(key, "AccessToken", "");
        keys.WriteNumber(key, "AccessExpires", 0);
        return true;
    });
}

}  // namespace quillpost
