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

// Paths of one file by the system's rule for names: the same bytes on POSIX;
// on Windows without regard to letter case (as the file system compares).
bool SamePath(std::string_view a, std::string_view b);
// A text that is equal for two paths exactly when SamePath takes them as one,
// for hash keys.
std::string PathKey(std::string_view path);

// How long the root at the start of a path written with "/" is, 0 for a
// relative path: "/" on POSIX; on Windows also a drive ("C:/", or "C:" that
// stays on that drive's current folder) and a share ("//server/share/").
std::size_t PathRootLength(std::string_view path);

// The path with the system's own separator: unchanged on POSIX; on Windows
// every "/" becomes "\".
std::string NativeSeparators(std::string path);

// The local path a reference that begins with "file:///" names, with "/" as
// separator: on POSIX what follows the empty host ("/home/a.gif"); on Windows
// a drive path ("file:///C|/a.gif" and "file:///C:/a.gif" give "C:/a.gif"),
// else the root of the current drive ("/a.gif").
std::string FileUrlPath(std::string_view reference);

// The path made absolute against the current folder (on Windows as
// GetFullPathName makes it); the path itself when that fails.
std::string AbsolutePath(const std::string& path);

// True when the path names an existing file or folder (links followed).
bool FileExists(const std::string& path);

// True when the path names an existing folder (links followed).
bool IsDirectory(const std::string& path);

// The size in bytes of the file the path names; nothing when it cannot be read.
std::optional<std::uint64_t> FileSizeOf(const std::string& path);

}  // namespace quillpost
