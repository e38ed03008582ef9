/*
 * Changes the process environment with setenv and unsetenv.
 */
#include "tests/support/environment.h"

#include <cstdlib>

namespace quillpost::test {

const char* const kTemporaryFolderVariable = "TMPDIR";

void SetEnvironmentValue(const char* name, const char* value) {
    if (value) {
        // The 1 replaces an existing value; an empty string still counts as set.
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace quillpost::test
