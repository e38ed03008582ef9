/*
 * Checks text for bytes beyond ASCII and for well-formed UTF-8, and encodes single code points.
 */
#include "mime/utf8.h"

#include <algorithm>

#include "platform/text.h"

namespace quillpost {

bool IsValidUtf8(std::string_view text) { return ValidUtf8Prefix(text) == text.size(); }

bool HasNonAscii(std::string_view text) {
    // char may be signed, and a byte above 127 would then compare as negative.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

bool IsNonAsciiUtf8(std::string_view text) { return HasNonAscii(text) && IsValidUtf8(text); }

// The lead byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9,
// U+20AC becomes E2 82 AC. The value is not checked, so callers must pass neither a surrogate nor
// anything above U+10FFFF.
void AppendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace quillpost
