#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "delivery/access_token_source.h"
#include "delivery/server_extensions.h"

namespace quillpost {

// The bearer-token mechanisms: OAUTHBEARER (RFC 7628) when the server offers
// it, else XOAUTH2; None when it offers neither.
enum class TokenMechanism { None, OAuthBearer, XOAuth2 };
TokenMechanism ChooseTokenMechanism(const ServerExtensions& extensions);
std::string_view MechanismName(TokenMechanism mechanism);

// The initial client responses, base64 encoded, as AUTH sends them.
std::string XOAuth2Response(std::string_view user, std::string_view token);
std::string OAuthBearerResponse(std::string_view user, std::string_view host, std::int32_t port,
                                std::string_view token);

// The server's reason in a "334 <base64 JSON>" error challenge, as a short
// text ("status 401, scope https://..."); the decoded text itself when it is
// no JSON object; nothing when the line carries no challenge.
std::optional<std::string> DecodeErrorChallenge(std::string_view line);

// The login with a bearer token as a sequence of steps: the session sends
// each step's command and hands back the reply's code and last line. A 535
// gets one more try with a renewed token. Over a plain connection no token
// is ever asked for or sent.
class TokenLogin {
public:
    struct Step {
        enum class Kind { Send, Accepted, Failed };
        Kind kind = Kind::Failed;
        std::string command;  // with its line end
        std::string shown;    // the command as the log shows it, token masked
        std::string verdict;  // for Failed: "Login failed: ..."
    };

    TokenLogin(const ServerExtensions& extensions, bool secure, std::string user, std::string host, std::int32_t port,
               AccessTokenSource& tokens);

    Step Start(std::stop_token stop);
    Step Next(int code, std::string_view lastLine, std::stop_token stop);

private:
    Step SendToken(const AccessTokenResult& token);
    static Step Fail(std::string why);

    TokenMechanism mechanism_;
    bool secure_;
    std::string user_;
    std::string host_;
    std::int32_t port_;
    AccessTokenSource& tokens_;
    bool renewed_ = false;
    std::optional<std::string> challenge_;  // the server's reason after a 334, until its final reply
};

}  // namespace quillpost
