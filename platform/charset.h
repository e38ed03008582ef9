#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// The bytes, read in the named character set ("ISO-8859-1", "Shift_JIS",
// "utf-8"...), as UTF-8. Nothing when the set is unknown or the bytes are
// not valid in it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset);

// The bytes as UTF-8 for showing: an unknown set is read as Windows-1252 (and
// when that is missing too, the bytes are kept), and each byte the set does not
// have becomes U+FFFD.
std::string ConvertToUtf8Replacing(std::string_view bytes, const std::string& charset);

}  // namespace quillpost
