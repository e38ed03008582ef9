#include "delivery/sasl_mechanism.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "mime/base64.h"
#include "platform/secret_memory.h"
#include "platform/text.h"

namespace quillpost {
namespace {

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 65'536) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length) - padding);
}

// A value of the error challenge as text; numbers are sent as strings or numbers.
std::string FieldText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return value.dump();
}

}  // namespace

TokenMechanism ChooseTokenMechanism(const ServerExtensions& extensions) {
    if (extensions.authOAuthBearer) return TokenMechanism::OAuthBearer;
    if (extensions.authXOAuth2) return TokenMechanism::XOAuth2;
    return TokenMechanism::None;
}

std::string_view MechanismName(TokenMechanism mechanism) {
    switch (mechanism) {
        case TokenMechanism::OAuthBearer: return "OAUTHBEARER";
        case TokenMechanism::XOAuth2: return "XOAUTH2";
        case TokenMechanism::None: break;
    }
    return "";
}

std::string XOAuth2Response(std::string_view user, std::string_view token) {
    std::string response = "user=";
    response += user;
    response +=
        "\x01"
        "auth=Bearer ";
    response += token;
    response += "\x01\x01";
    std::string encoded = Base64Encode(response);
    WipeSecret(response);
    return encoded;
}

std::string OAuthBearerResponse(std::string_view user, std::string_view host, std::int32_t port,
                                std::string_view token) {
    // The GS2 header names the user; "," and "=" in it are escaped as the RFC says.
    std::string response = "n,a=";
    for (char c : user) {
        if (c == ',') {
            response += "=2C";
        } else if (c == '=') {
            response += "=3D";
        } else {
            response += c;
        }
    }
    response +=
        ",\x01"
        "host=";
    response += host;
    response +=
        "\x01"
        "port=" +
        std::to_string(port) +
        "\x01"
        "auth=Bearer ";
    response += token;
    response += "\x01\x01";
    std::string encoded = Base64Encode(response);
    WipeSecret(response);
    return encoded;
}

std::optional<std::string> DecodeErrorChallenge(std::string_view line) {
    if (line.size() < 4 || line.substr(0, 3) != "334") return std::nullopt;
    const std::string_view encoded = TrimBlanks(line.substr(4));
    std::optional<std::string> decoded = Base64Decode(encoded);
    if (!decoded || decoded->empty()) return std::nullopt;
    const nlohmann::json parsed = nlohmann::json::parse(*decoded, nullptr, false);
    if (!parsed.is_object()) {
        // Not JSON: shown as it came, without control bytes.
        std::string shown;
        for (char c : *decoded) shown += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        return shown;
    }
    std::string reason;
    for (const char* field : {"status", "schemes", "scope"}) {
        auto found = parsed.find(field);
        if (found == parsed.end()) continue;
        if (!reason.empty()) reason += ", ";
        reason += field;
        reason += ' ';
        reason += FieldText(*found);
    }
    return reason.empty() ? parsed.dump() : reason;
}

TokenLogin::TokenLogin(const ServerExtensions& extensions, bool secure, std::string user, std::string host,
                       std::int32_t port, AccessTokenSource& tokens)
    : mechanism_(ChooseTokenMechanism(extensions)),
      secure_(secure),
      user_(std::move(user)),
      host_(std::move(host)),
      port_(port),
      tokens_(tokens) {}

TokenLogin::Step TokenLogin::Fail(std::string why) {
    Step step;
    step.kind = Step::Kind::Failed;
    step.verdict = "Login failed: " + std::move(why);
    return step;
}

TokenLogin::Step TokenLogin::Start(std::stop_token stop) {
    if (!secure_) return Fail("OAuth 2.0 needs TLS or STARTTLS; no token is sent over a plain connection.");
    if (mechanism_ == TokenMechanism::None)
        return Fail("the server offers neither OAUTHBEARER nor XOAUTH2, so it takes no OAuth 2.0 sign-in.");
    return SendToken(tokens_.Current(stop));
}

TokenLogin::Step TokenLogin::SendToken(const AccessTokenResult& token) {
    if (!token) return Fail(token.error().text.empty() ? "no access token." : token.error().text);
    if (token->empty()) return Fail("no access token.");
    const std::string name(MechanismName(mechanism_));
    std::string response = mechanism_ == TokenMechanism::OAuthBearer ? OAuthBearerResponse(user_, host_, port_, *token)
                                                                     : XOAuth2Response(user_, *token);
    const SecretWiper wipeResponse(response);
    Step step;
    step.kind = Step::Kind::Send;
    step.command = "AUTH " + name + " ";
    step.command += response;
    step.command += "\r\n";
    step.shown = "AUTH " + name + " ********\r\n";
    return step;
}

TokenLogin::Step TokenLogin::Next(int code, std::string_view lastLine, std::stop_token stop) {
    if (code == 235) return Step{Step::Kind::Accepted, {}, {}, {}};
    if (code == 334 && !challenge_) {
        // The error challenge: the dummy answer ends the exchange with the server's final refusal.
        // OAUTHBEARER's is one byte 0x01 (RFC 7628 3.2.3); XOAUTH2's is empty.
        challenge_ = DecodeErrorChallenge(lastLine).value_or("");
        Step step;
        step.kind = Step::Kind::Send;
        step.command = mechanism_ == TokenMechanism::OAuthBearer ? "AQ==\r\n" : "\r\n";
        return step;
    }
    std::string why(lastLine.empty() ? "no reply from the server (time out)" : lastLine);
    if (challenge_ && !challenge_->empty()) why += " (" + *challenge_ + ")";
    challenge_.reset();
    if (code == 535 && !renewed_) {
        // The token may have been revoked or expired early: one more try with a new one.
        renewed_ = true;
        return SendToken(tokens_.Renewed(stop));
    }
    return Fail(why);
}

}  // namespace quillpost
