#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "oauth/http_post.h"
#include "oauth/provider.h"
#include "platform/result.h"

namespace quillpost {

// What the token endpoint granted.
struct TokenGrant {
    std::string accessToken;
    std::string refreshToken;    // empty when the provider kept the old one
    std::int64_t expiresAt = 0;  // seconds since 1970 (UTC)
};

// Why a token endpoint granted nothing: its OAuth error code ("invalid_grant",
// "authorization_pending", ...), empty when the provider gave none or was not
// reached. The failure's text is a sentence for the user.
struct TokenRefusal {
    std::string error;

    bool operator==(const TokenRefusal&) const = default;
};

// A token endpoint's answer.
using TokenReply = Result<TokenGrant, TokenRefusal>;

// The requests of RFC 6749, RFC 7636 and RFC 8628 to the client's endpoints.
// A number of seconds from a provider's answer, kept within what a sign-in
// can use, so that a broken or hostile value cannot overflow a clock; the
// fallback when the answer has none.
std::int64_t ProviderSeconds(std::optional<std::int64_t> given, std::int64_t fallback, std::int64_t least,
                             std::int64_t most);
inline constexpr std::int64_t kLongestTokenLife = 366LL * 24 * 3600;
inline constexpr std::int64_t kLongestPollInterval = 300;
inline constexpr std::int64_t kLongestDeviceCodeLife = 24LL * 3600;

class TokenClient {
public:
    TokenClient(OAuthClient client, std::function<std::int64_t()> now);

    const OAuthClient& Client() const { return client_; }

    // The authorization code from the loopback redirect, with its PKCE verifier.
    TokenReply ExchangeCode(const std::string& code, const std::string& verifier, const std::string& redirectUri,
                            std::stop_token stop) const;
    TokenReply Refresh(const std::string& refreshToken, std::stop_token stop) const;

    struct DeviceStart {
        std::string deviceCode;
        std::string userCode;
        std::string verificationUri;
        std::int64_t interval = 5;  // seconds between polls
        std::int64_t expiresIn = 900;
    };
    Result<DeviceStart> StartDevice(std::stop_token stop) const;
    TokenReply PollDevice(const std::string& deviceCode, std::stop_token stop) const;

    // The browser's address for the code flow.
    std::string AuthorizeUrl(const std::string& redirectUri, const std::string& state, const std::string& challenge,
                             const std::string& loginHint) const;

private:
    TokenReply PostForToken(FormFields fields, std::stop_token stop) const;
    FormFields ClientFields() const;

    OAuthClient client_;
    std::function<std::int64_t()> now_;
};

}  // namespace quillpost
