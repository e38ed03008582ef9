#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "oauth/token_client.h"
#include "platform/result.h"

namespace quillpost {

// How a sign-in without a grant ended; the failure's text is a sentence for the user.
enum class SignInEnd { Failed, Cancelled };
using SignInResult = Result<TokenGrant, SignInEnd>;

// The authorization-code flow with PKCE (S256) through the browser: open is
// handed the provider's sign-in address and returns whether a browser was
// started; the answer comes back to a loopback redirect with its state
// checked. A stop request (the user's Cancel) ends the wait at once.
SignInResult SignInWithBrowser(const TokenClient& client, const std::string& loginHint,
                               const std::function<bool(const std::string& url)>& open, std::stop_token stop,
                               std::chrono::milliseconds timeout = std::chrono::minutes(5));

// The device authorization grant (RFC 8628): show gets the address to visit
// and the code to type there; the token endpoint is polled at the interval
// the provider asks for, five seconds slower after each slow_down.
SignInResult SignInWithDevice(const TokenClient& client,
                              const std::function<void(const std::string& uri, const std::string& code)>& show,
                              std::stop_token stop);

}  // namespace quillpost
