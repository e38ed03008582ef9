#pragma once

#include <string>

#include "platform/file_io.h"

namespace quillpost {

// A file of the user's settings, keys or sent addresses is only read when the
// user owns it and nobody else may change it, as ssh treats its keys: a file
// another user planted or can edit would feed the program that user's values.
// Empty when the open file may be read; otherwise why not and what to do, for
// the user, naming the file by path. On Windows always empty: the settings are
// in the user's registry hive, the key is sealed by DPAPI and the data folder
// lies in the user's profile, closed to other users.
std::string UntrustedFileProblem(const File& file, const std::string& path);

// The same for the file at path; empty too when there is no such file.
std::string UntrustedFileProblem(const std::string& path);

}  // namespace quillpost
