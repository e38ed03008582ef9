#include "platform/path.h"

#include <unistd.h>

#include <array>

namespace quillpost {

const std::string_view kPathSeparators = "/";

std::optional<std::string> ProgramFolder() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::nullopt;
    return DirectoryPart(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace quillpost
