#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "delivery/access_token_source.h"
#include "oauth/grant_store.h"

namespace quillpost {

// "the sign-in for ADDRESS is no longer accepted by PROVIDER (invalid_grant): sign in again."
std::string SignInAgainText(std::string_view address, std::string_view provider);
// "ADDRESS is not signed in: sign in first."
std::string NotSignedInText(std::string_view address);

// Access tokens from the address's stored grant: the stored token while it has
// more than a minute left, else a new one from the provider's token endpoint
// (the rotated refresh token stored at once). A refresh that the provider
// refuses with invalid_grant forgets the tokens and asks for a new sign-in.
class GrantTokenSource final : public AccessTokenSource {
public:
    GrantTokenSource(GrantStore store, std::string address, std::string extraCaFile, std::function<std::int64_t()> now);

    AccessTokenResult Current(std::stop_token stop) override;
    AccessTokenResult Renewed(std::stop_token stop) override;

    // Why the last call failed, when the user has to sign in again.
    bool NeedsSignIn() const;

private:
    AccessTokenResult Fetch(bool renew, std::stop_token stop);

    GrantStore store_;
    std::string address_;
    std::string extraCaFile_;
    std::function<std::int64_t()> now_;
    mutable std::mutex mutex_;
    bool needsSignIn_ = false;
    // The token this source renewed itself: used while it lasts, whatever the margin,
    // so that a provider's short-lived tokens are not renewed at every call.
    std::string renewed_;
    std::int64_t renewedExpiresAt_ = 0;
};

}  // namespace quillpost
