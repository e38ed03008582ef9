/*
 * Gives fixed answers on Windows: no FIFO, no permission bits, no superuser.
 */
#include "tests/support/special_files.h"

namespace quillpost::test {

bool MakeFifo(const std::string&) { return false; }

std::optional<unsigned> PermissionBits(const std::string&) { return std::nullopt; }

bool IsSuperUser() { return false; }

}  // namespace quillpost::test
