#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quillpost {
namespace {

FileStatus StatusFrom(const struct stat& info) {
    FileStatus status;
    status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::Regular
                  : S_ISDIR(info.st_mode) ? FileStatus::Kind::Folder
                                          : FileStatus::Kind::Other;
    status.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds from 1601 to 1970, the two epochs.
    constexpr std::int64_t kEpochDifference = 11644473600;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // Counts ticks of 100 ns since 1601: one second and 250 ns after the start of 1970 gives
    // 11644473601 * 10000000 + 2.
    status.lastWriteTicks = (static_cast<std::int64_t>(info.st_mtim.tv_sec) + kEpochDifference) * kTicksPerSecond +
                            info.st_mtim.tv_nsec / 100;
    return status;
}

}  // namespace

File File::Open(const std::string& path, FileAccess access) {
    int descriptor = -1;
    switch (access) {
        case FileAccess::Read: descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); break;
        case FileAccess::ReadStream:
            descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (descriptor >= 0) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
            break;
        case FileAccess::Write:
            descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
            break;
        case FileAccess::Append:
            descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
            break;
    }
    return File(descriptor);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were just overwritten.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool File::IsOpen() const { return handle_ >= 0; }

std::int64_t File::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::int64_t File::Write(const void* data, std::size_t size) {
    for (;;) {
        const ssize_t wrote = ::write(static_cast<int>(handle_), data, size);
        if (wrote < 0 && errno == EINTR) continue;
        // No progress and no error would keep WriteAll looping, so this case becomes EIO.
        if (wrote == 0 && size > 0) {
            errno = EIO;
            return -1;
        }
        return wrote;
    }
}

bool File::Rewind() { return ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0; }

std::optional<FileStatus> File::Status() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return std::nullopt;
    return StatusFrom(info);
}

bool File::Flush() { return ::fsync(static_cast<int>(handle_)) == 0; }

bool File::Close() {
    // The handle is given up even when close fails, so the destructor cannot close a number that
    // may belong to another file by then.
    const int descriptor = static_cast<int>(std::exchange(handle_, -1));
    return ::close(descriptor) == 0;
}

std::optional<FileStatus> StatusOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return StatusFrom(info);
}

File CreateUniqueFile(const std::string& prefix, std::string& path) {
    for (;;) {
        path = prefix + "XXXXXX";
        File file(::mkostemp(path.data(), O_CLOEXEC));
        // A few of mkstemp's endings look like a person's; those are made again.
        if (!file.IsOpen() || IsUniqueNameEnding(std::string_view(path).substr(prefix.size()))) return file;
        ::unlink(path.c_str());
    }
}

std::string TemporaryFolder() {
    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty()) return "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::optional<std::string> CreateTemporaryFile(std::string_view prefix) {
    std::string path;
    // The temporary File closes its descriptor at the end of this condition; the empty file stays
    // on disk under the returned name.
    if (!CreateUniqueFile(TemporaryFolder() + "/" + std::string(prefix), path).IsOpen()) return std::nullopt;
    return path;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace quillpost
