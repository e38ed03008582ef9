#include "platform/secret_memory.h"

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <mutex>

namespace quillpost {

bool KeepSecretsOutOfCrashDumps() {
    static std::once_flag once;
    static bool kept = false;
    std::call_once(once, [] {
        // Both: a core pattern that pipes to a handler ignores the size limit, and
        // fs.suid_dumpable=2 dumps even a process that is not dumpable.
        const rlimit none{0, 0};
        kept = ::setrlimit(RLIMIT_CORE, &none) == 0;
#ifdef __linux__
        kept = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && kept;
#endif
    });
    return kept;
}

}  // namespace quillpost
