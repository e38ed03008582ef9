#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Owns an open file descriptor and closes it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error (for a written file, lost data).
    bool Close();

private:
    int fd_;
};

// Replaces the file at path with bytes so that a crash leaves either the old or
// the new content: a temporary file in the same folder, fsync, rename, fsync of
// the folder. The file gets the given mode; the folder must exist.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Creates the folder and any missing parents with the given mode.
bool CreateFolders(const std::string& path, unsigned mode = 0700);

}  // namespace quillpost
