#include "platform/file_io.h"

#include <windows.h>

#include <cerrno>
#include <iterator>
#include <random>
#include <utility>

#include "platform/win32/wide.h"

namespace quillpost {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

std::int64_t TicksOf(const FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // The result counts 100-nanosecond steps.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FileStatus StatusFrom(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& lastWrite) {
    FileStatus status;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStatus::Kind::Folder
                  : (attributes & FILE_ATTRIBUTE_DEVICE)  ? FileStatus::Kind::Other
                                                          : FileStatus::Kind::Regular;
    // Joins the two halves: high 1 and low 0 give 4294967296 bytes.
    status.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    status.lastWriteTicks = TicksOf(lastWrite);
    return status;
}

}  // namespace

File File::Open(const std::string& path, FileAccess access) {
    const std::wstring wide = Widen(path);
    // Others may read, replace or delete the file meanwhile, as on POSIX.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (access == FileAccess::Write) {
        handle =
            CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (access == FileAccess::Append) {
        // Without FILE_WRITE_DATA every write goes to the end.
        handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShare, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        const DWORD flags = access == FileAccess::ReadStream ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL;
        handle = CreateFileW(wide.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, flags, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened as a file.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
        } else {
            SetErrnoFromLastError();
        }
    }
    return File(FromHandle(handle));
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The old handle is closed first, as overwriting it would leak it.
        if (handle_ != -1) CloseHandle(AsHandle(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool File::IsOpen() const { return handle_ != -1; }

// Returns the number of bytes read, 0 at the end of the data, or -1 with errno set.
std::int64_t File::Read(void* buffer, std::size_t size) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count. A plain cast would turn 4 GiB into 0, and the empty read
    // would look like the end; the cap is 1 GiB per call.
    const DWORD wanted = size > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(size);
    if (!ReadFile(AsHandle(handle_), buffer, wanted, &got, nullptr)) {
        // The writer of a pipe closing is the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        SetErrnoFromLastError();
        return -1;
    }
    return got;
}

std::int64_t File::Write(const void* data, std::size_t size) {
    DWORD wrote = 0;
    const DWORD wanted = size > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(size);
    if (!WriteFile(AsHandle(handle_), data, wanted, &wrote, nullptr)) {
        SetErrnoFromLastError();
        return -1;
    }
    // A write that makes no progress becomes an error, or WriteAll would repeat it forever.
    if (wrote == 0 && size > 0) {
        errno = EIO;
        return -1;
    }
    return wrote;
}

bool File::Rewind() {
    LARGE_INTEGER start{};
    return SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN) != 0;
}

std::optional<FileStatus> File::Status() const {
    BY_HANDLE_FILE_INFORMATION info{};
    // Pipes and consoles have no file information to ask for, so they are reported as Other
    // instead of failing.
    if (GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
        FileStatus status;
        status.kind = FileStatus::Kind::Other;
        return status;
    }
    if (!GetFileInformationByHandle(AsHandle(handle_), &info)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    return StatusFrom(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
}

// Asks Windows to push its buffers for this file to the device; this class keeps none of its own.
bool File::Flush() {
    if (FlushFileBuffers(AsHandle(handle_))) return true;
    SetErrnoFromLastError();
    return false;
}

bool File::Close() {
    // The member is cleared before closing, so the destructor does not close the handle again,
    // even when this call reports an error.
    const HANDLE handle = AsHandle(std::exchange(handle_, -1));
    if (CloseHandle(handle)) return true;
    SetErrnoFromLastError();
    return false;
}

// Asks by path without opening the file, so it also works on folders.
std::optional<FileStatus> StatusOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    return StatusFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
}

File CreateUniqueFile(const std::string& prefix, std::string& path) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string ending;
        do {
            ending.clear();
            for (int i = 0; i < 6; ++i) ending += kLetters[pick(generator)];
        } while (!IsUniqueNameEnding(ending));
        path = prefix + ending;
        const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return File(FromHandle(handle));
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    SetErrnoFromLastError();
    return File();
}

std::string TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
    // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
    // means the buffer holds no path.
    if (length == 0 || length > MAX_PATH) return ".";
    std::wstring_view wide(folder, length);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.remove_suffix(1);
    return Narrow(wide);
}

std::optional<std::string> CreateTemporaryFile(std::string_view prefix) {
    wchar_t path[MAX_PATH];
    // The 0 makes Windows choose a number and create the file, which stays behind, empty and
    // closed, for the caller to use and remove. Windows uses at most three characters of the
    // prefix.
    if (!GetTempFileNameW(Widen(TemporaryFolder()).c_str(), Widen(prefix).c_str(), 0, path)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    return Narrow(path);
}

bool RemoveFile(const std::string& path) {
    if (DeleteFileW(Widen(path).c_str())) return true;
    SetErrnoFromLastError();
    return false;
}

bool IsDiskFullError(int error) { return error == ENOSPC; }

}  // namespace quillpost
