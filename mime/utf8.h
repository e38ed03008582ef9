#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view text);

// True when some byte is above 127.
bool HasNonAscii(std::string_view text);

// True when the text is valid UTF-8 and holds a byte above 127: text that a
// reader would garble under any 8-bit label.
bool IsNonAsciiUtf8(std::string_view text);

// The code point as UTF-8 bytes (1 to 4).
void AppendUtf8(std::string& text, char32_t codePoint);

// The length of the UTF-8 sequence that starts at text[i], 1 for a byte that
// starts none, so that a walk never splits a character.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace quillpost
