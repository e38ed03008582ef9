#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quillpost {
namespace {

// A relative or empty variable counts as unset. With HOME=/home/a and no XDG_CONFIG_HOME,
// ".config" gives "/home/a/.config/".
std::optional<std::string> BaseFolder(const char* variable, const char* underHome) {
    std::string base;
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        base = value;
    } else {
        const std::optional<std::string> home = HomeFolder();
        if (!home) return std::nullopt;
        base = *home;
        if (base.back() != '/') base += '/';
        base += underHome;
    }
    if (base.back() != '/') base += '/';
    return base;
}

}  // namespace

std::optional<std::string> HomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::nullopt;
    // Returned as found, so a trailing "/" is not guaranteed; BaseFolder adds one where needed.
    return std::string(home);
}

std::optional<std::string> UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> UserDataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> UserCacheFolder() { return BaseFolder("XDG_CACHE_HOME", ".cache"); }

std::string UserDocumentsFolder() {
    const std::optional<std::string> home = HomeFolder();
    if (!home) return {};
    std::string text;
    if (const auto config = UserConfigFolder()) {
        std::ifstream in(*config + "user-dirs.dirs", std::ios::binary);
        // If the file can't be opened, text stays empty and is still passed on together with the
        // home folder.
        if (in) text.assign(std::istreambuf_iterator<char>(in), {});
    }
    return DocumentsFolderFromUserDirs(text, *home);
}

}  // namespace quillpost
