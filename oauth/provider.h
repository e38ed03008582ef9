#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/connection_security.h"

namespace quillpost {

enum class OAuthProviderKind { Microsoft, Google, Custom };

// "microsoft", "google", "custom": the names the command line and the stored grant use.
std::string_view ProviderName(OAuthProviderKind kind);
std::optional<OAuthProviderKind> ProviderFromName(std::string_view name);
// "Microsoft 365", "Google", "Custom provider".
std::string_view ProviderLabel(OAuthProviderKind kind);

// Where a provider signs users in, and what access a mail program asks for.
struct OAuthEndpoints {
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string deviceUrl;  // empty: no device sign-in
    std::string scope;
};

// The endpoints of Microsoft's identity platform for the tenant ("organizations"
// when empty), or of Google; a custom provider's come from its record.
OAuthEndpoints KnownEndpoints(OAuthProviderKind kind, std::string_view tenant);

// The SMTP server a provider's mailboxes submit to.
struct ProviderServer {
    std::string host;
    std::int32_t port = 587;
    ConnectionSecurity security = ConnectionSecurity::StartTls;
};
std::optional<ProviderServer> KnownServer(OAuthProviderKind kind);

// An application registered with a provider: its endpoints and the client
// identity the user or their administrator registered (the program ships none).
struct OAuthClient {
    OAuthProviderKind kind = OAuthProviderKind::Microsoft;
    std::string tenant;  // Microsoft only
    OAuthEndpoints endpoints;
    std::string clientId;
    std::string clientSecret;  // Google's desktop clients have one; it is no secret there
    std::string extraCaFile;   // roots trusted for the endpoints besides the system's
};

}  // namespace quillpost
