/*
 * Gives the POSIX side of the path functions. Names compare byte for byte here, so SamePath,
 * PathKey and NativeSeparators have nothing to convert.
 */
#include "platform/path.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace quillpost {

const std::string_view kPathSeparators = "/";

std::optional<std::string> ProgramFolder() {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating zero, so the returned length marks the end.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::nullopt;
    return DirectoryPart(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

bool SamePath(std::string_view a, std::string_view b) { return a == b; }

std::string PathKey(std::string_view path) { return std::string(path); }

std::size_t PathRootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

std::string NativeSeparators(std::string path) { return path; }

std::string FileUrlPath(std::string_view reference) { return std::string(reference.substr(7)); }

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace quillpost
