#include "platform/path.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace quillpost {

const std::string_view kPathSeparators = "\\/";

std::optional<std::string> ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return DirectoryPart(Narrow(std::wstring_view(buffer.data(), length)));
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace quillpost
