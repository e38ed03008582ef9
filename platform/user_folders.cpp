#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quillpost {
namespace {

std::optional<std::string> BaseFolder(const char* variable, const char* underHome) {
    std::string base;
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return std::nullopt;
        base = home;
        if (base.back() != '/') base += '/';
        base += underHome;
    }
    if (base.back() != '/') base += '/';
    return base;
}

}  // namespace

std::optional<std::string> UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> UserDataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace quillpost
