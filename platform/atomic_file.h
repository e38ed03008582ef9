#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Replaces the file at path with bytes so that a crash leaves either the old or
// the new content: a temporary file in the same folder, flushed to the disk, then
// put in place of the old one. The file gets the given mode (on POSIX); the
// folder must exist.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// The mode of a new file that is not a secret: 0666 under the umask.
unsigned UsualFileMode();

// Creates the folder and any missing parents with the given mode.
bool CreateFolders(const std::string& path, unsigned mode = 0700);

}  // namespace quillpost
