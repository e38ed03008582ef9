#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// What the system tells about a file.
struct FileStatus {
    enum class Kind { Regular, Folder, Other };
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    // Last write time in 100 ns ticks since 1601-01-01 UTC.
    std::int64_t lastWriteTicks = 0;
};

enum class FileAccess {
    Read,
    // Read from start to end; opening never waits for a pipe's writer nor takes a terminal.
    ReadStream,
    // Created, or truncated when it exists, for writing.
    Write,
    // Created when missing (open to its owner only), every write going to its end.
    Append,
};

// An open file, closed when destroyed. Files are always binary and are not
// inherited by programs started later. Failures set errno.
class File {
public:
    // Check IsOpen(); when it failed, errno tells why.
    static File Open(const std::string& path, FileAccess access);

    File() = default;
    // Takes over a native handle (a descriptor on POSIX, a HANDLE on Windows).
    explicit File(std::intptr_t handle) : handle_(handle) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool IsOpen() const;
    std::intptr_t NativeHandle() const { return handle_; }
    // Bytes read, 0 at the end, -1 on a failure.
    std::int64_t Read(void* buffer, std::size_t size);
    // Bytes written by one call (at least one), -1 on a failure.
    std::int64_t Write(const void* data, std::size_t size);
    bool WriteAll(std::string_view bytes);
    // Back to the start; false when the file cannot seek.
    bool Rewind();
    std::optional<FileStatus> Status() const;
    // Forces written data to the disk.
    bool Flush();
    // Closes now; false when the close reported an error (for a written file, lost data).
    bool Close();

private:
    std::intptr_t handle_ = -1;
};

// The whole content of the file at path; nothing when it cannot be opened or
// read (errno tells why).
std::optional<std::string> ReadWholeFile(const std::string& path);
// The rest of an open file; nothing when it cannot be read (errno tells why).
std::optional<std::string> ReadRest(File& file);

// Writes a copy of the file at from to the path to (created, or replaced); false
// when either fails (errno tells why).
bool CopyFileContents(const std::string& from, const std::string& to);

// The status of the file at path; nothing when it cannot be looked at (errno tells why).
std::optional<FileStatus> StatusOf(const std::string& path);

// Creates a new file named prefix followed by a unique ending, readable and writable
// by its owner only, and returns it open for writing; path receives its name.
File CreateUniqueFile(const std::string& prefix, std::string& path);
// The ending CreateUniqueFile gives: six ASCII letters and digits, with an
// upper-case letter and a character that is not one, so that it is told apart
// from an ending a person gives a copy ("settings.reg.backup", ".OLD").
bool IsUniqueNameEnding(std::string_view ending);

// The user's folder for temporary files, without a separator at its end: on
// POSIX $TMPDIR, else /tmp; on Windows the one GetTempPath names.
std::string TemporaryFolder();

// Creates a new, empty file in the temporary folder, named by the system's own
// unique naming with prefix at its start (mkstemp; GetTempFileName, which takes
// three characters of it), and closes it. Its path, or nothing (errno says why).
std::optional<std::string> CreateTemporaryFile(std::string_view prefix);

bool RemoveFile(const std::string& path);

// True when the error (an errno value) means the disk or the user's quota is full.
bool IsDiskFullError(int error);

}  // namespace quillpost
