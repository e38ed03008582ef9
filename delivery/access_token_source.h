#pragma once

#include <stop_token>
#include <string>

#include "platform/result.h"

namespace quillpost {

// An OAuth 2.0 access token (never empty), or why there is none in one plain
// sentence for the user.
using AccessTokenResult = Result<std::string>;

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
