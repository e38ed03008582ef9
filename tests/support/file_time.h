#pragma once

#include <ctime>
#include <string>

namespace quillpost::test {

// Sets the file's last write (and last access) time; false when the system refused.
bool SetLastWriteTime(const std::string& path, std::time_t seconds, long nanoseconds);

}  // namespace quillpost::test
