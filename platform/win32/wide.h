#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Texts are UTF-8 inside the program; the system's wide calls take UTF-16.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// Sets errno from the thread's last system error, so callers see one kind of code.
void SetErrnoFromLastError();

}  // namespace quillpost
