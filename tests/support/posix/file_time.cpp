/*
 * Stamps a file through utimensat.
 */
#include "tests/support/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quillpost::test {

bool SetLastWriteTime(const std::string& path, std::time_t seconds, long nanoseconds) {
    // The system expects the access time first, then the write time; both get the same value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace quillpost::test
