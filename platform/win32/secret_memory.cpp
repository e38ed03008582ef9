#include "platform/secret_memory.h"

#include <windows.h>

#include <mutex>

namespace quillpost {
namespace {

// werapi.h's value; the header itself does not stand alone in mingw-w64.
constexpr DWORD kNoHeapInReports = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

}  // namespace

bool KeepSecretsOutOfCrashDumps() {
    static std::once_flag once;
    static bool kept = false;
    // Windows makes no core files of its own; its error reporting does take a
    // dump, and this keeps the heap, where every secret lives, out of it.
    // WerSetFlags lives in kernel32 (from Windows 7 on).
    std::call_once(once, [] {
        using SetFlags = HRESULT(WINAPI*)(DWORD);
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const auto setFlags =
            kernel ? reinterpret_cast<SetFlags>(reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags")))
                   : nullptr;
        kept = setFlags && SUCCEEDED(setFlags(kNoHeapInReports));
    });
    return kept;
}

}  // namespace quillpost
