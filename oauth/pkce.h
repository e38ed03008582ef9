#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Base64url without padding (RFC 4648 section 5), as PKCE and state use it.
std::string Base64UrlEncode(std::string_view bytes);

// A PKCE pair (RFC 7636): the verifier, 43 characters from 32 random bytes,
// and its S256 challenge.
struct PkcePair {
    std::string verifier;
    std::string challenge;
};
PkcePair NewPkcePair();
std::string S256Challenge(std::string_view verifier);

// A random value for the state parameter, checked when the browser comes back.
std::string NewState();

}  // namespace quillpost
