#include "mime/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillpost {
namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return std::nullopt;
    }
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(descriptor, static_cast<std::uint64_t>(info.st_size));
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

std::size_t InputFile::ReadFull(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = read(descriptor_, buffer + total, size - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool InputFile::Rewind() { return lseek(descriptor_, 0, SEEK_SET) == 0; }

std::optional<std::string> InputFile::ReadWhole() {
    if (!Rewind()) return std::nullopt;
    std::string content(static_cast<std::size_t>(size_), '\0');
    if (ReadFull(content.data(), content.size()) != content.size()) return std::nullopt;
    return content;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path) {
    Close();
    descriptor_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    failed_ = false;
    error_ = descriptor_ < 0 ? errno : 0;
    buffered_ = 0;
    if (descriptor_ < 0) return false;
    buffer_.resize(kOutputBufferSize);
    return true;
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !failed_) {
        const ssize_t wrote = write(descriptor_, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed_ = true;
            error_ = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void OutputFile::Flush() {
    WriteAll(buffer_.data(), buffered_);
    buffered_ = 0;
}

char* OutputFile::Reserve(std::size_t size) {
    if (buffer_.size() - buffered_ < size) {
        Flush();
        if (buffer_.size() < size) buffer_.resize(size);
    }
    return buffer_.data() + buffered_;
}

void OutputFile::Write(std::string_view bytes) {
    if (descriptor_ < 0) return;
    if (bytes.size() >= buffer_.size()) {
        // Large blocks go out directly instead of growing the buffer.
        Flush();
        WriteAll(bytes.data(), bytes.size());
        return;
    }
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
}

bool OutputFile::Close() {
    if (descriptor_ < 0) return true;
    Flush();
    if (close(descriptor_) != 0 && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    descriptor_ = -1;
    buffer_ = {};
    return !failed_;
}

}  // namespace quillpost
