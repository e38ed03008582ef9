#include "platform/secret_memory.h"

#include <windows.h>
#include <werapi.h>

#include <mutex>

#ifndef WER_FAULT_REPORTING_FLAG_NOHEAP
#define WER_FAULT_REPORTING_FLAG_NOHEAP 1
#endif

namespace quillpost {

bool KeepSecretsOutOfCrashDumps() {
    static std::once_flag once;
    static bool kept = false;
    // Windows makes no core files of its own; its error reporting does take a
    // dump, and this keeps the heap, where every secret lives, out of it.
    std::call_once(once, [] { kept = SUCCEEDED(::WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP)); });
    return kept;
}

}  // namespace quillpost
