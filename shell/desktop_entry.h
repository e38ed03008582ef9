#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// The Exec line of the [Desktop Entry] group of a .desktop file, or none.
std::optional<std::string> DesktopEntryExec(std::string_view entryText);

// The program and its arguments for opening target with an Exec line: the
// line is cut at its first field code (%u, %U, %f, %F, or %1), the arguments
// after it are dropped, and the target becomes the last argument, unquoted
// and unescaped. Quoting of the Exec line follows the desktop entry rules.
// Empty when the line names no program.
std::vector<std::string> LaunchArgumentsFromExec(std::string_view exec, const std::string& target);

// Where a desktop file id ("firefox-esr.desktop") lives among the
// applications folders of the data folders, in their order of precedence.
std::optional<std::string> FindDesktopEntry(const std::string& desktopId, const std::vector<std::string>& dataFolders);

// $XDG_DATA_HOME (or ~/.local/share) followed by $XDG_DATA_DIRS (or
// /usr/local/share and /usr/share).
std::vector<std::string> XdgDataFolders();

}  // namespace quillpost
