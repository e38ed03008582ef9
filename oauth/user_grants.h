#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "oauth/grant_store.h"
#include "oauth/grant_token_source.h"

namespace quillpost {

// The grants of the current user: in the user's settings, sealed with the key of stored passwords.
GrantStore UserGrantStore();
std::int64_t UnixNow();

// Tokens from the user's stored grant for the address.
std::shared_ptr<GrantTokenSource> UserGrantTokens(const std::string& address, const std::string& extraCaFile);

}  // namespace quillpost
