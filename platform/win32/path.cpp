/*
 * Answers questions about Windows paths held as UTF-8: where the program lies, whether two paths
 * are equal, how long a root is, and what the full path is. Most functions work on the text alone;
 * ProgramFolder and AbsolutePath ask Windows and enlarge their buffer until the answer fits.
 */
#include "platform/path.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace quillpost {

const std::string_view kPathSeparators = "\\/";

std::optional<std::string> ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A truncated path returns the full buffer size, so only a smaller length is complete. The
        // buffer doubles from 260 up to 33280 characters, beyond the longest path Windows allows.
        if (length < buffer.size()) return DirectoryPart(Narrow(std::wstring_view(buffer.data(), length)));
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// A form for comparing, not for showing: letters become upper case, while "/" and "\" stay
// different.
std::string PathKey(std::string_view path) {
    std::wstring wide = Widen(path);
    if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

bool SamePath(std::string_view a, std::string_view b) { return a == b || PathKey(a) == PathKey(b); }

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Expects forward slashes: "C:/a" gives 3, "C:a" gives 2, "//server/share/x" gives 15, "/a" gives
// 1 and a relative path 0.
std::size_t PathRootLength(std::string_view path) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') return path.size() > 2 && path[2] == '/' ? 3 : 2;
    if (path.starts_with("//")) {
        // "//server/share/": both names belong to the root.
        const std::size_t server = path.find('/', 2);
        if (server == std::string_view::npos) return path.size();
        const std::size_t share = path.find('/', server + 1);
        return share == std::string_view::npos ? path.size() : share + 1;
    }
    return path.starts_with('/') ? 1 : 0;
}

std::string NativeSeparators(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string FileUrlPath(std::string_view reference) {
    std::string path(reference.substr(8));
    if (path.size() >= 2 && IsDriveLetter(path[0]) && (path[1] == '|' || path[1] == ':') &&
        (path.size() == 2 || path[2] == '/' || path[2] == '\\')) {
        path[1] = ':';
        return path;
    }
    return std::string(reference.substr(7));
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    const std::wstring wide = Widen(path);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return path;
        if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
        // When the buffer is too small, the length returned includes the final zero, so the next
        // try fits unless the current folder has changed meanwhile.
        buffer.resize(length);
    }
}

}  // namespace quillpost
