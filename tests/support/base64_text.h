#pragma once

#include <string>
#include <string_view>

#include "mime/base64.h"

namespace quillpost::test {

// The bytes of base64 text, whatever stands between its characters (line
// ends, the padding); the message bodies' encoding read back.
inline std::string DecodeBase64(std::string_view text) {
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t value = kBase64Alphabet.find(c);
        if (value == std::string_view::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace quillpost::test
