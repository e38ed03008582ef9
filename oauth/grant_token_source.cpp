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
    : store_(std::move(store)), address_(std::move(address)), extraCaFile_(std::move(extraCaFile)), now_(std::move(now)) {}

bool GrantTokenSource::NeedsSignIn() const {
    std::lock_guard lock(mutex_);
    return needsSignIn_;
}

AccessTokenResult GrantTokenSource::Current(std::stop_token stop) { return Fetch(false, stop); }
AccessTokenResult GrantTokenSource::Renewed(std::stop_token stop) { return Fetch(true, stop); }

AccessTokenResult GrantTokenSource::Fetch(bool renew, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    needsSignIn_ = false;
    AccessTokenResult result;
    if (!renew && !renewed_.empty() && renewedExpiresAt_ - now_() > kLoginMargin) {
        result.token = renewed_;
        return result;
    }
    StoredGrant grant;
    switch (store_.Load(address_, grant)) {
    case GrantStore::LoadStatus::Found:
        break;
    case GrantStore::LoadStatus::NotSignedIn:
        needsSignIn_ = true;
        result.failure = NotSignedInText(address_);
        return result;
    case GrantStore::LoadStatus::Unreadable:
        result.failure = "the stored sign-in for " + address_ + " cannot be read (is the key store available?).";
        return result;
    }
    if (!renew && !grant.accessToken.empty() && grant.accessExpiresAt - now_() > kRenewMargin) {
        result.token = grant.accessToken;
        return result;
    }
    if (grant.refreshToken.empty()) {
        needsSignIn_ = true;
        result.failure = NotSignedInText(address_);
        return result;
    }
    OAuthClient client = grant.client;
    client.extraCaFile = extraCaFile_;
    const TokenReply reply = TokenClient(client, now_).Refresh(grant.refreshToken, stop);
    if (!reply.grant) {
        if (reply.error == "invalid_grant") {
            // Only the tokens go: the provider's settings stay for signing in again.
            store_.Forget(address_);
            needsSignIn_ = true;
            result.failure = SignInAgainText(address_, ProviderLabel(grant.client.kind));
        } else {
            result.failure = "the sign-in for " + address_ + " could not be renewed: " + reply.failure + ".";
        }
        return result;
    }
    grant.accessToken = reply.grant->accessToken;
    grant.accessExpiresAt = reply.grant->expiresAt;
    if (!reply.grant->refreshToken.empty()) grant.refreshToken = reply.grant->refreshToken;
    if (!store_.Save(address_, grant)) {
        // The provider may already have retired the old refresh token: say so rather than lose it quietly.
        result.failure = "the renewed sign-in for " + address_ + " could not be stored.";
        return result;
    }
    renewed_ = grant.accessToken;
    renewedExpiresAt_ = grant.accessExpiresAt;
    result.token = grant.accessToken;
    return result;
}

}  // namespace quillpost
