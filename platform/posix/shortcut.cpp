#include "platform/shortcut.h"

#include <filesystem>
#include <system_error>

namespace quillpost {

namespace fs = std::filesystem;

bool IsShortcut(const std::string& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// A ".." leaves the folder the path has reached as it really is: when that
// folder is itself a link, its real parent differs from the one its name suggests.
std::optional<std::string> ShortcutTarget(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    fs::path resolved = target.is_absolute() ? target.root_path() : fs::path(path).parent_path();
    for (const fs::path& part : target.relative_path()) {
        if (part == "..") {
            resolved = fs::canonical(resolved.empty() ? fs::path(".") : resolved, error).parent_path();
            if (error) return std::nullopt;
        } else if (!part.empty() && part != ".") {
            resolved /= part;
        }
    }
    if (!fs::exists(fs::symlink_status(resolved, error))) return std::nullopt;
    return resolved.string();
}

}  // namespace quillpost
