#include "oauth/provider.h"

#include "platform/text.h"

namespace quillpost {

std::string_view ProviderName(OAuthProviderKind kind) {
    switch (kind) {
        case OAuthProviderKind::Microsoft: return "microsoft";
        case OAuthProviderKind::Google: return "google";
        case OAuthProviderKind::Custom: break;
    }
    return "custom";
}

std::optional<OAuthProviderKind> ProviderFromName(std::string_view name) {
    for (OAuthProviderKind kind : {OAuthProviderKind::Microsoft, OAuthProviderKind::Google, OAuthProviderKind::Custom})
        if (EqualsIgnoringCase(name, ProviderName(kind))) return kind;
    return std::nullopt;
}

std::string_view ProviderLabel(OAuthProviderKind kind) {
    switch (kind) {
        case OAuthProviderKind::Microsoft: return "Microsoft 365";
        case OAuthProviderKind::Google: return "Google";
        case OAuthProviderKind::Custom: break;
    }
    return "Custom provider";
}

OAuthEndpoints KnownEndpoints(OAuthProviderKind kind, std::string_view tenant) {
    OAuthEndpoints endpoints;
    if (kind == OAuthProviderKind::Microsoft) {
        const std::string base = "https://login.microsoftonline.com/" +
                                 std::string(tenant.empty() ? "organizations" : tenant) + "/oauth2/v2.0/";
        endpoints.authorizeUrl = base + "authorize";
        endpoints.tokenUrl = base + "token";
        endpoints.deviceUrl = base + "devicecode";
        endpoints.scope = "https://outlook.office.com/SMTP.Send offline_access";
    } else if (kind == OAuthProviderKind::Google) {
        endpoints.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
        endpoints.tokenUrl = "https://oauth2.googleapis.com/token";
        endpoints.deviceUrl = "https://oauth2.googleapis.com/device/code";
        endpoints.scope = "https://mail.google.com/";
    }
    return endpoints;
}

std::optional<ProviderServer> KnownServer(OAuthProviderKind kind) {
    if (kind == OAuthProviderKind::Microsoft)
        return ProviderServer{"smtp.office365.com", 587, ConnectionSecurity::StartTls};
    if (kind == OAuthProviderKind::Google) return ProviderServer{"smtp.gmail.com", 465, ConnectionSecurity::Tls};
    return std::nullopt;
}

}  // namespace quillpost
