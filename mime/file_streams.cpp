#include "mime/file_streams.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillpost {
namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& path) {
    File file = File::Open(path, FileAccess::ReadStream);
    if (!file.IsOpen()) return std::nullopt;
    // Asked of the open file rather than of the path, so kind and size belong to the file that
    // will be read.
    const std::optional<FileStatus> info = file.Status();
    if (!info || info->kind != FileStatus::Kind::Regular) return std::nullopt;
    return InputFile(std::move(file), info->size);
}

std::size_t InputFile::ReadFull(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const std::int64_t got = file_.Read(buffer + total, size - total);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool InputFile::Rewind() { return file_.Rewind(); }

std::optional<std::string> InputFile::ReadWhole() {
    if (!Rewind()) return std::nullopt;
    std::string content(static_cast<std::size_t>(size_), '\0');
    if (ReadFull(content.data(), content.size()) != content.size()) return std::nullopt;
    return content;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path) {
    Close();
    file_ = File::Open(path, FileAccess::Write);
    failed_ = false;
    error_ = file_.IsOpen() ? 0 : errno;
    buffered_ = 0;
    flushed_ = 0;
    if (!file_.IsOpen()) return false;
    buffer_.resize(kOutputBufferSize);
    return true;
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    flushed_ += size;
    std::size_t done = 0;
    while (done < size && !failed_) {
        const std::int64_t wrote = file_.Write(data + done, size - done);
        if (wrote < 0) {
            failed_ = true;
            error_ = errno;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void OutputFile::Flush() {
    WriteAll(buffer_.data(), buffered_);
    buffered_ = 0;
}

// The pointer holds until the next Reserve, Write or Close. The buffer grows after the flush, when
// no pending bytes are left in it.
char* OutputFile::Reserve(std::size_t size) {
    if (buffer_.size() - buffered_ < size) {
        Flush();
        if (buffer_.size() < size) buffer_.resize(size);
    }
    return buffer_.data() + buffered_;
}

void OutputFile::Write(std::string_view bytes) {
    if (!file_.IsOpen()) return;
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
    if (!file_.IsOpen()) return true;
    Flush();
    // The close comes first in the condition so that it runs even after a failed write, while
    // error_ keeps the earlier errno.
    if (!file_.Close() && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    buffer_ = {};
    return !failed_;
}

TemporaryMessagePath::TemporaryMessagePath() {
    if (auto path = CreateTemporaryFile("EML")) path_ = std::move(*path);
}

TemporaryMessagePath::~TemporaryMessagePath() {
    if (!path_.empty()) RemoveFile(path_);
}

}  // namespace quillpost
