#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/result.h"
#include "platform/socket.h"

namespace quillpost {

// Where the browser comes back to after the sign-in page: a listener on
// http://127.0.0.1:PORT/ at a port the system picks (RFC 8252 section 7.3).
// Other requests (a browser's favicon, a wrong path) get 404 and the wait
// goes on; the first request to "/" with a code or an error ends it, and the
// browser is shown a page that tells the user to go back to the program.
enum class RedirectFailure { WrongState, Refused, Cancelled, TimedOut, Failed };

class LoopbackRedirect {
public:
    static std::unique_ptr<LoopbackRedirect> Open();  // nothing when no port can be had
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    std::string RedirectUri() const;

    // The authorization code. The state must come back unchanged, else the
    // answer is not used. The failure's text is a sentence for the user; for
    // Refused it names the provider's error and its description.
    Result<std::string, RedirectFailure> Wait(const std::string& expectedState, std::stop_token stop,
                                              std::chrono::milliseconds timeout);

private:
    LoopbackRedirect(NativeSocket socket, int port) : socket_(socket), port_(port) {}
    NativeSocket socket_;
    int port_;
};

}  // namespace quillpost
