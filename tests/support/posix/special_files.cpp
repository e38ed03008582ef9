#include "tests/support/special_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillpost::test {

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::optional<unsigned> PermissionBits(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0u;  // no file: no bits, so a check fails
    return static_cast<unsigned>(info.st_mode & 07777);
}

bool IsSuperUser() { return geteuid() == 0; }

}  // namespace quillpost::test
