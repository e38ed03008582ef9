#include "tests/support/environment.h"

#include <windows.h>

#include <cstdlib>

#include "platform/win32/wide.h"

namespace quillpost::test {

const char* const kTemporaryFolderVariable = "TMP";

void SetEnvironmentValue(const char* name, const char* value) {
    // The C library keeps its own copy (getenv), the system another (GetTempPathW, child programs).
    _putenv_s(name, value ? value : "");
    SetEnvironmentVariableW(Widen(name).c_str(), value ? Widen(value).c_str() : nullptr);
}

}  // namespace quillpost::test
