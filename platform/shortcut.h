#pragma once

#include <optional>
#include <string>

namespace quillpost {

// Whether the path names a shortcut to another file or folder: a symbolic link
// on POSIX systems, a shell link (".lnk", any case) on Windows.
bool IsShortcut(const std::string& path);

// One step along a shortcut: the path it leads to, or nothing when it cannot
// be resolved. A symbolic link resolves only to something that exists; a shell
// link to what it names, with its environment variables expanded.
std::optional<std::string> ShortcutTarget(const std::string& path);

}  // namespace quillpost
