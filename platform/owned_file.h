#pragma once

#include <string>

#include "platform/file_io.h"
#include "platform/result.h"

namespace quillpost {

// A file of the user's settings, keys or sent addresses is only read when the
// user owns it and nobody else may change it, as ssh treats its keys: a file
// another user planted or can edit would feed the program that user's values.
// Succeeds when the open file may be read; the failure says why not and what
// to do, for the user, naming the file by path. On Windows it always succeeds:
// the settings are in the user's registry hive, the key is sealed by DPAPI and
// the data folder lies in the user's profile, closed to other users.
Result<void> CheckFileTrusted(const File& file, const std::string& path);

// The same for the file at path; it succeeds too when there is no such file.
Result<void> CheckFileTrusted(const std::string& path);

}  // namespace quillpost
