#pragma once

#include <stop_token>
#include <string>

namespace quillpost {

// An OAuth 2.0 access token, or why there is none.
struct AccessTokenResult {
    std::string token;    // empty when failure says why
    std::string failure;  // one plain sentence for the user
    bool Ok() const { return failure.empty() && !token.empty(); }
};

// Where a token login gets its bearer token: a stored grant refreshed at the
// identity provider, or a command of the user's. Called on the session's
// thread; a stop request ends any wait inside at once.
class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    // A token to present, fresh enough for the login.
    virtual AccessTokenResult Current(std::stop_token stop) = 0;
    // A new token after the server refused the one from Current.
    virtual AccessTokenResult Renewed(std::stop_token stop) = 0;
};

}  // namespace quillpost
