#include "platform/leftover_files.h"

#include <windows.h>

#include <cstdint>

#include "platform/win32/wide.h"

namespace quillpost {
namespace {

bool IsHexEnding(std::wstring_view ending) {
    if (ending.empty() || ending.size() > 4) return false;
    for (wchar_t c : ending)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    return true;
}

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The folder lies in the user's profile: every file in it is the user's. A
// running holder's handle refuses deletion, so DeleteFile leaves it alone.
template <typename Matches>
std::size_t RemoveLeftovers(const std::string& folder, const std::wstring& pattern, Matches matches) {
    const std::wstring base = Widen(folder) + L"\\";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((base + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    std::size_t removed = 0;
    do {
        const bool regular = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        const bool old = Ticks(found.ftLastWriteTime) + kLeftoverAgeSeconds * kTicksPerSecond < Ticks(now);
        if (regular && old && matches(std::wstring_view(found.cFileName)) &&
            DeleteFileW((base + found.cFileName).c_str())) {
            ++removed;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

}  // namespace

HeldFile::HeldFile(const std::string& path) {
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) file_ = File(reinterpret_cast<std::intptr_t>(handle));
}

std::size_t RemoveLeftoverTemporaryFiles(std::string_view prefix) {
    // GetTempFileName keeps three characters of the prefix, then up to four hex digits and ".tmp".
    const std::wstring start = Widen(std::string(prefix.substr(0, 3)));
    return RemoveLeftovers(TemporaryFolder(), start + L"*.tmp", [&start](std::wstring_view name) {
        return name.size() > start.size() + 4 && name.substr(name.size() - 4) == L".tmp" &&
               IsHexEnding(name.substr(start.size(), name.size() - start.size() - 4));
    });
}

std::size_t RemoveLeftoverUniqueFiles(const std::string& prefix) {
    const std::size_t slash = prefix.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash);
    const std::wstring start = Widen(slash == std::string::npos ? prefix : prefix.substr(slash + 1));
    return RemoveLeftovers(folder, start + L"*", [&start](std::wstring_view name) {
        return name.size() == start.size() + 6 && IsUniqueNameEnding(Narrow(name.substr(start.size())));
    });
}

}  // namespace quillpost
