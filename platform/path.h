#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// The folder of the running program's file, ending with a separator.
std::optional<std::string> ProgramFolder();

// The characters that separate a path's folders: "/" on POSIX, "\\" and "/" on Windows.
extern const std::string_view kPathSeparators;

// The part of the path after its last separator, or the whole path if it has none.
std::string FileNamePart(std::string_view path);

// The file name's extension with its dot: the text from the last "." of the
// file name that is not its first character, so ".profile" and a dot in a
// folder name give none.
std::optional<std::string> FileExtension(std::string_view path);

// The path up to and including its last separator; nothing when it has none.
std::optional<std::string> DirectoryPart(std::string_view path);

// True when the path names an existing file or folder (links followed).
bool FileExists(const std::string& path);

// True when the path names an existing folder (links followed).
bool IsDirectory(const std::string& path);

// The size in bytes of the file the path names; nothing when it cannot be read.
std::optional<std::uint64_t> FileSizeOf(const std::string& path);

}  // namespace quillpost
