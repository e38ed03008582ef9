#pragma once

#include <optional>
#include <string>

namespace quillpost::test {

// Creates a FIFO (a named pipe in the file system); false where the system has none.
bool MakeFifo(const std::string& path);

// The permission bits of a file or folder (as 0600) where the system keeps
// them; nothing on Windows, where what is private comes from the folder's ACL.
std::optional<unsigned> PermissionBits(const std::string& path);

// True when the tests run as the superuser, whom file permissions do not stop.
bool IsSuperUser();

}  // namespace quillpost::test
