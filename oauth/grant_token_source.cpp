#include "oauth/grant_token_source.h"

#include "oauth/token_client.h"

namespace quillpost {
namespace {

// A token this close to its end is renewed before the server sees it.
constexpr std::int64_t kRenewMargin = 60;
// A token renewed here still needs a moment left for the login.
constexpr std::int64_t kLoginMargin = 5;

}  // namespace

std::string SignInAgainText(std::string_view address, std::string_view provider) {
    return "the sign-in for " + std::string(address) + " is no longer accepted by " + std::string(provider) +
           " (invalid_grant): sign in again.";
}

std::string NotSignedInText(std::string_view address) {
    return std::string(address) + " is not signed in: sign in first.";
}

GrantTokenSource::GrantTokenSource(GrantStore store, std::string address, std::string extraCaFile,
                                   std::function<std::int64_t()> now)
    : store_(std::move(store)),
      address_(std::move(address)),
      extraCaFile_(std::move(extraCaFile)),
      now_(std::move(now)) {}

bool GrantTokenSource::NeedsSignIn() const {
    std::lock_guard lock(mutex_);
    return needsSignIn_;
}

AccessTokenResult GrantTokenSource::Current(std::stop_token stop) { return Fetch(false, stop); }
AccessTokenResult GrantTokenSource::Renewed(std::stop_token stop) { return Fetch(true, stop); }

AccessTokenResult GrantTokenSource::Fetch(bool renew, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    needsSignIn_ = false;
    if (!renew && !renewed_.empty() && renewedExpiresAt_ - now_() > kLoginMargin) return renewed_;
    StoredGrant grant;
    switch (store_.Load(address_, grant)) {
        case GrantStore::LoadStatus::Found: break;
        case GrantStore::LoadStatus::NotSignedIn: needsSignIn_ = true; return Failure<>{NotSignedInText(address_)};
        case GrantStore::LoadStatus::Unreadable:
            return Failure<>{"the stored sign-in for " + address_ + " cannot be read (is the key store available?)."};
    }
    if (!renew && !grant.accessToken.empty() && grant.accessExpiresAt - now_() > kRenewMargin) return grant.accessToken;
    if (grant.refreshToken.empty()) {
        needsSignIn_ = true;
        return Failure<>{NotSignedInText(address_)};
    }
    OAuthClient client = grant.client;
    client.extraCaFile = extraCaFile_;
    const TokenReply reply = TokenClient(client, now_).Refresh(grant.refreshToken, stop);
    if (!reply) {
        if (reply.error().cause.error == "invalid_grant") {
            // Only the tokens go: the provider's settings stay for signing in again.
            store_.Forget(address_);
            needsSignIn_ = true;
            return Failure<>{SignInAgainText(address_, ProviderLabel(grant.client.kind))};
        }
        return Failure<>{"the sign-in for " + address_ + " could not be renewed: " + reply.error().text + "."};
    }
    grant.accessToken = reply->accessToken;
    grant.accessExpiresAt = reply->expiresAt;
    if (!reply->refreshToken.empty()) grant.refreshToken = reply->refreshToken;
    // The provider may already have retired the old refresh token: say so rather than lose it quietly.
    if (!store_.Save(address_, grant))
        return Failure<>{"the renewed sign-in for " + address_ + " could not be stored."};
    renewed_ = grant.accessToken;
    renewedExpiresAt_ = grant.accessExpiresAt;
    return grant.accessToken;
}

}  // namespace quillpost
