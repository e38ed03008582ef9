#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// The user's XDG base folders, each ending with "/": the variable when it holds
// an absolute path, else the default under the home folder ($HOME, else the
// password database). nullopt when no home folder is known.
std::optional<std::string> UserConfigFolder();  // $XDG_CONFIG_HOME, ~/.config
std::optional<std::string> UserDataFolder();    // $XDG_DATA_HOME, ~/.local/share
std::optional<std::string> UserCacheFolder();   // $XDG_CACHE_HOME, ~/.cache

// The user's home folder ($HOME, else the password database); nothing when none is known.
std::optional<std::string> HomeFolder();

// The documents folder named by XDG_DOCUMENTS_DIR in a user-dirs.dirs text
// ("$HOME/..." or an absolute path), else home + "/Documents". Empty when no
// home folder is known.
std::string DocumentsFolderFromUserDirs(std::string_view userDirs, const std::string& home);

// The user's documents folder (on POSIX by $XDG_CONFIG_HOME/user-dirs.dirs); it
// may not exist yet. Empty when it is unknown.
std::string UserDocumentsFolder();

}  // namespace quillpost
