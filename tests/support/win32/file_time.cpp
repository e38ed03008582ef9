#include "tests/support/file_time.h"

#include <windows.h>

#include <cstdint>

#include "platform/win32/wide.h"

namespace quillpost::test {

bool SetLastWriteTime(const std::string& path, std::time_t seconds, long nanoseconds) {
    // File times count 100 ns ticks from 1601-01-01 UTC.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(seconds) + 11'644'473'600ull) * 10'000'000ull +
                                static_cast<std::uint64_t>(nanoseconds) / 100;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE file =
        CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return set;
}

}  // namespace quillpost::test
