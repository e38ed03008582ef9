/*
 * Splits paths as plain text and answers simple questions about the file a path names. The
 * splitting functions cut at the last character found in kPathSeparators, which the platform
 * supplies, and do not touch the disk. The others ask StatusOf and take its empty result as no
 * such file.
 */
#include "platform/path.h"

#include "platform/file_io.h"

namespace quillpost {

std::string FileNamePart(std::string_view path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> FileExtension(std::string_view path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // The last dot counts, and not as the first character: "a.tar.gz" gives ".gz", and "name."
    // gives just ".".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot));
}

std::optional<std::string> DirectoryPart(std::string_view path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string_view::npos) return std::nullopt;
    return std::string(path.substr(0, slash + 1));
}

bool FileExists(const std::string& path) { return StatusOf(path).has_value(); }

bool IsDirectory(const std::string& path) {
    const std::optional<FileStatus> status = StatusOf(path);
    return status && status->kind == FileStatus::Kind::Folder;
}

std::optional<std::uint64_t> FileSizeOf(const std::string& path) {
    const std::optional<FileStatus> status = StatusOf(path);
    if (!status) return std::nullopt;
    return status->size;
}

}  // namespace quillpost
