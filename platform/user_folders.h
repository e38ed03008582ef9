#pragma once

#include <optional>
#include <string>

namespace quillpost {

// The user's XDG base folders, each ending with "/": the variable when it holds
// an absolute path, else the default under the home folder ($HOME, else the
// password database). nullopt when no home folder is known.
std::optional<std::string> UserConfigFolder();  // $XDG_CONFIG_HOME, ~/.config
std::optional<std::string> UserDataFolder();    // $XDG_DATA_HOME, ~/.local/share

}  // namespace quillpost
