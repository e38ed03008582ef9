#pragma once

#include <string>

#include "delivery/access_token_source.h"

namespace quillpost {

// Access tokens printed by a command of the user's (the first line of its
// output), for tokens that another tool keeps. Each call runs it again.
class CommandTokenSource final : public AccessTokenSource {
public:
    explicit CommandTokenSource(std::string command) : command_(std::move(command)) {}
    AccessTokenResult Current(std::stop_token stop) override;
    AccessTokenResult Renewed(std::stop_token stop) override { return Current(stop); }

private:
    std::string command_;
};

}  // namespace quillpost
