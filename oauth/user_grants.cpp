#include "oauth/user_grants.h"

#include <ctime>

#include "platform/secret_protection.h"

namespace quillpost {

GrantStore UserGrantStore() {
    return GrantStore(SettingsHive(SettingsHive::DefaultLocation()), SecretProtector::ForCurrentUser());
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::shared_ptr<GrantTokenSource> UserGrantTokens(const std::string& address, const std::string& extraCaFile) {
    return std::make_shared<GrantTokenSource>(UserGrantStore(), address, extraCaFile, UnixNow);
}

}  // namespace quillpost
