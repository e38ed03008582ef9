#include "cli/oauth_options.h"

#include <ctime>

#include "platform/secret_protection.h"

namespace quillpost::cli {

GrantStore UserGrantStore() {
    return GrantStore(SettingsHive(SettingsHive::DefaultLocation()), SecretProtector::ForCurrentUser());
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::shared_ptr<GrantTokenSource> StoredGrantTokens(const std::string& address, const std::string& caFile) {
    return std::make_shared<GrantTokenSource>(UserGrantStore(), address, caFile, UnixNow);
}

}  // namespace quillpost::cli
