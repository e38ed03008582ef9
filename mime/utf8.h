#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// True when some byte is above 127.
bool HasNonAscii(std::string_view text);

// True when the text is valid UTF-8 and holds a byte above 127: text that a
// reader would garble under any 8-bit label.
bool IsNonAsciiUtf8(std::string_view text);

// The code point as UTF-8 bytes (1 to 4).
void AppendUtf8(std::string& text, char32_t codePoint);

}  // namespace quillpost
