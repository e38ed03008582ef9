#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "oauth/grant_store.h"
#include "oauth/grant_token_source.h"

namespace quillpost::cli {

// The grant store of the current user: the settings and the key that seals passwords.
GrantStore UserGrantStore();
std::int64_t UnixNow();

// The token source for --oauth: the stored grant of the address.
std::shared_ptr<GrantTokenSource> StoredGrantTokens(const std::string& address, const std::string& caFile);

// The exit status of a send or test that needs a new sign-in.
inline constexpr int kSignInNeededExit = 3;

}  // namespace quillpost::cli
