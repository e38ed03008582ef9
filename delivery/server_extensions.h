#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillpost {

// What a server's EHLO reply offers, of what the session uses.
struct ServerExtensions {
    bool startTls = false;
    bool pipelining = false;
    bool authListed = false;  // an AUTH line at all
    bool authLogin = false;
    bool authPlain = false;
    bool authXOAuth2 = false;
    bool authOAuthBearer = false;
    std::optional<std::uint64_t> sizeLimit;  // SIZE with a limit above 0

    // AUTH PLAIN only when the server offers it and not LOGIN; LOGIN otherwise,
    // also when the server names no method at all.
    bool PrefersPlain() const { return authPlain && !authLogin; }
};

// Reads the lines of an EHLO reply ("250-SIZE 10240000", ..., "250 HELP"); the
// first names the server and is skipped. Keywords are matched in any letter
// case; "AUTH=LOGIN" is read like "AUTH LOGIN".
ServerExtensions ParseEhloReply(const std::vector<std::string>& lines);

}  // namespace quillpost
