/*
 * Finds the running program's folder by resolving Linux's /proc/self/exe link.
 */
#include "shell/path.h"

#include <unistd.h>

#include <array>

namespace quillpost {

std::optional<std::string> ProgramFolder() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::nullopt;
    // readlink writes no terminating NUL, so the returned length sets the string's end.
    std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    path.resize(slash + 1);
    return path;
}

}  // namespace quillpost
