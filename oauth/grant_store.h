#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/provider.h"
#include "platform/settings_hive.h"

namespace quillpost {

class SecretProtector;

// A signed-in address: the application it signed in through and its tokens.
struct StoredGrant {
    OAuthClient client;  // extraCaFile is not stored: each use names its own
    std::string refreshToken;
    std::string accessToken;
    std::int64_t accessExpiresAt = 0;
};

// Grants in the user's settings, one key per address below
// Software\Quillpost\OAuth: the provider's settings as text, the tokens and the
// client secret sealed with the same key as passwords (REG_BINARY).
class GrantStore {
public:
    GrantStore(SettingsHive hive, std::shared_ptr<SecretProtector> protector);

    // The key path of the address; empty for an address no key may name.
    static std::string KeyFor(std::string_view address);

    enum class LoadStatus { Found, NotSignedIn, Unreadable };
    LoadStatus Load(std::string_view address, StoredGrant& grant) const;
    // Whether a refresh token is stored, without unsealing anything (no key store is asked).
    bool IsSignedIn(std::string_view address) const;
    // The provider's settings of the address's last sign-in, without its client secret
    // and tokens (nothing is unsealed); false when there are none.
    bool LoadClient(std::string_view address, OAuthClient& client) const;
    // False when it could not be sealed or written.
    bool Save(std::string_view address, const StoredGrant& grant) const;
    // Forgets the tokens; the provider's settings stay for the next sign-in.
    bool Forget(std::string_view address) const;

private:
    SettingsHive hive_;
    std::shared_ptr<SecretProtector> protector_;
};

}  // namespace quillpost
