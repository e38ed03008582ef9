#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace quillpost {

// A regular file open for reading, with its size as it was at opening.
class InputFile {
public:
    // Opens regular files only: a folder, device or pipe counts as not openable
    // (and opening never blocks on a pipe without a writer).
    static std::optional<InputFile> Open(const std::string& path);

    std::uint64_t Size() const { return size_; }

    // Fills the buffer unless the file ends or a read fails first; returns the
    // bytes read, so a short count means nothing more can be read.
    std::size_t ReadFull(char* buffer, std::size_t size);

    // The first Size() bytes from the start; nothing when fewer can be read.
    std::optional<std::string> ReadWhole();

    // Goes back to the start; false when the file cannot seek.
    bool Rewind();

private:
    InputFile(File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    File file_;
    std::uint64_t size_ = 0;
};

// A file created anew for writing, with its own buffer so that small header
// pieces and body chunks reach the system in large writes. A failed write is
// remembered and reported by Close.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates or truncates the file; false when it cannot be created.
    bool Create(const std::string& path);
    bool IsOpen() const { return file_.IsOpen(); }

    void Write(std::string_view bytes);
    // Room for size bytes at the end of the buffer; Commit says how many were used.
    char* Reserve(std::size_t size);
    void Commit(std::size_t used) { buffered_ += used; }
    // The bytes given so far, written out or still buffered.
    std::uint64_t Position() const { return flushed_ + buffered_; }

    // Writes out what is buffered and closes; false when any write (or the
    // close) failed since Create. Closing a file that is not open gives true.
    bool Close();
    // The errno of the first failure since Create (of Create itself when it
    // failed), 0 when none.
    int Error() const { return error_; }

private:
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    File file_;
    bool failed_ = false;
    int error_ = 0;
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t flushed_ = 0;
};

// A new empty file in the temporary folder for a message that is only read
// back; removed again by the destructor. The path is empty when none could be made.
class TemporaryMessagePath {
public:
    TemporaryMessagePath();
    ~TemporaryMessagePath();
    TemporaryMessagePath(const TemporaryMessagePath&) = delete;
    TemporaryMessagePath& operator=(const TemporaryMessagePath&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace quillpost
