#pragma once

#include <chrono>
#include <string>

#include "delivery/access_token_source.h"

namespace quillpost {

// Access tokens printed by a command of the user's (the first line of its
// output), for tokens that another tool keeps. Each call runs it again; one
// that hangs is ended after the time limit (long enough for a tool that asks
// for a passphrase or opens a browser) or at a stop request.
class CommandTokenSource final : public AccessTokenSource {
public:
    explicit CommandTokenSource(std::string command, std::chrono::milliseconds timeout = std::chrono::minutes(2))
        : command_(std::move(command)), timeout_(timeout) {}
    AccessTokenResult Current(std::stop_token stop) override;
    AccessTokenResult Renewed(std::stop_token stop) override { return Current(stop); }

private:
    std::string command_;
    std::chrono::milliseconds timeout_;
};

}  // namespace quillpost
