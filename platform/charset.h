#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// The bytes, read in the named character set ("ISO-8859-1", "Shift_JIS",
// "utf-8"...), as UTF-8. Nothing when the set is unknown or the bytes are
// not valid in it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace quillpost
