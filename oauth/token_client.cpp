#include "oauth/token_client.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quillpost {
namespace {

std::string StringField(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

std::optional<std::int64_t> NumberField(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<std::int64_t>();
    // Some providers send numbers as strings.
    if (found->is_string()) {
        const std::string text = found->get<std::string>();
        if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

}  // namespace

std::int64_t ProviderSeconds(std::optional<std::int64_t> given, std::int64_t fallback, std::int64_t least,
                             std::int64_t most) {
    if (!given) return fallback;
    return std::clamp(*given, least, most);
}

namespace {

// Why the provider refused, from its error fields: the code, and its description when it gave one.
std::string RefusalText(const nlohmann::json& object, long status) {
    const std::string error = StringField(object, "error");
    std::string text = "the identity provider refused";
    if (!error.empty()) text += " (" + error + ")";
    const std::string description = StringField(object, "error_description");
    if (!description.empty()) text += ": " + description.substr(0, 300);
    if (error.empty() && description.empty()) text += " with HTTP status " + std::to_string(status);
    return text;
}

}  // namespace

TokenClient::TokenClient(OAuthClient client, std::function<std::int64_t()> now)
    : client_(std::move(client)), now_(std::move(now)) {}

FormFields TokenClient::ClientFields() const {
    FormFields fields{{"client_id", client_.clientId}};
    if (!client_.clientSecret.empty()) fields.emplace_back("client_secret", client_.clientSecret);
    return fields;
}

std::string TokenClient::AuthorizeUrl(const std::string& redirectUri, const std::string& state,
                                      const std::string& challenge, const std::string& loginHint) const {
    FormFields query{{"client_id", client_.clientId},    {"response_type", "code"}, {"redirect_uri", redirectUri},
                     {"scope", client_.endpoints.scope}, {"state", state},          {"code_challenge", challenge},
                     {"code_challenge_method", "S256"}};
    if (!loginHint.empty()) query.emplace_back("login_hint", loginHint);
    // Google hands out a refresh token only when asked for offline access.
    if (client_.kind == OAuthProviderKind::Google) {
        query.emplace_back("access_type", "offline");
        query.emplace_back("prompt", "consent");
    }
    const std::string& base = client_.endpoints.authorizeUrl;
    return base + (base.find('?') == std::string::npos ? "?" : "&") + FormEncode(query);
}

TokenReply TokenClient::PostForToken(FormFields fields, std::stop_token stop) const {
    using Refused = Failure<TokenRefusal>;
    const Result<HttpResponse> answer = PostForm(client_.endpoints.tokenUrl, fields, {client_.extraCaFile}, stop);
    if (!answer) return Refused{answer.error().text};
    const HttpResponse& response = *answer;
    const nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) {
        return Refused{"the identity provider's answer is not understood (HTTP status " +
                       std::to_string(response.status) + ")"};
    }
    if (response.status != 200 || parsed.contains("error"))
        return Refused{RefusalText(parsed, response.status), {StringField(parsed, "error")}};
    TokenGrant grant;
    grant.accessToken = StringField(parsed, "access_token");
    grant.refreshToken = StringField(parsed, "refresh_token");
    const std::string type = StringField(parsed, "token_type");
    if (grant.accessToken.empty() || (!type.empty() && type != "Bearer" && type != "bearer"))
        return Refused{"the identity provider's answer holds no bearer token"};
    // Without expires_in the token is taken to last an hour, the common lifetime.
    grant.expiresAt = now_() + ProviderSeconds(NumberField(parsed, "expires_in"), 3600, 0, kLongestTokenLife);
    return grant;
}

TokenReply TokenClient::ExchangeCode(const std::string& code, const std::string& verifier,
                                     const std::string& redirectUri, std::stop_token stop) const {
    FormFields fields = ClientFields();
    fields.insert(fields.end(), {{"grant_type", "authorization_code"},
                                 {"code", code},
                                 {"redirect_uri", redirectUri},
                                 {"code_verifier", verifier}});
    return PostForToken(std::move(fields), stop);
}

TokenReply TokenClient::Refresh(const std::string& refreshToken, std::stop_token stop) const {
    FormFields fields = ClientFields();
    fields.insert(
        fields.end(),
        {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"scope", client_.endpoints.scope}});
    return PostForToken(std::move(fields), stop);
}

Result<TokenClient::DeviceStart> TokenClient::StartDevice(std::stop_token stop) const {
    if (client_.endpoints.deviceUrl.empty()) return Failure<>{"this provider has no device sign-in"};
    FormFields fields = ClientFields();
    fields.emplace_back("scope", client_.endpoints.scope);
    Result<HttpResponse> answer = PostForm(client_.endpoints.deviceUrl, fields, {client_.extraCaFile}, stop);
    if (!answer) return std::move(answer).error();
    const HttpResponse& response = *answer;
    const nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
    if (!parsed.is_object() || response.status != 200 || parsed.contains("error")) {
        return Failure<>{parsed.is_object() ? RefusalText(parsed, response.status)
                                            : "the identity provider's answer is not understood"};
    }
    DeviceStart start;
    start.deviceCode = StringField(parsed, "device_code");
    start.userCode = StringField(parsed, "user_code");
    start.verificationUri = StringField(parsed, "verification_uri");
    // Google's older name for it.
    if (start.verificationUri.empty()) start.verificationUri = StringField(parsed, "verification_url");
    start.interval = ProviderSeconds(NumberField(parsed, "interval"), 5, 1, kLongestPollInterval);
    start.expiresIn = ProviderSeconds(NumberField(parsed, "expires_in"), 900, 1, kLongestDeviceCodeLife);
    if (start.deviceCode.empty() || start.userCode.empty() || start.verificationUri.empty())
        return Failure<>{"the identity provider's device answer is incomplete"};
    return start;
}

TokenReply TokenClient::PollDevice(const std::string& deviceCode, std::stop_token stop) const {
    FormFields fields = ClientFields();
    fields.insert(fields.end(),
                  {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}, {"device_code", deviceCode}});
    return PostForToken(std::move(fields), stop);
}

}  // namespace quillpost
