/*
 * Converts text to UTF-8 with iconv and checks whether bytes are well-formed UTF-8. ConvertToUtf8
 * works through a fixed buffer and gives up at the first invalid or unfinished sequence.
 * IsValidUtf8 decodes by hand and needs no converter.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace quillpost {

std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset) {
    const std::string from(charset);
    iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    bool ok = true;
    while (inLeft > 0) {
        char* next = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(buffer, static_cast<size_t>(next - buffer));
        // E2BIG means that the buffer is full: in and inLeft have moved on, so the loop goes round
        // with an empty buffer. Other errors, such as a character cut off at the end, fail the
        // whole text.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // Shift states end with the text.
        char* next = buffer;
        size_t outLeft = sizeof buffer;
        iconv(converter, nullptr, nullptr, &next, &outLeft);
        out.append(buffer, static_cast<size_t>(next - buffer));
    }
    iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end is refused before the loop could read past it.
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and codes beyond Unicode's range. C0 80 decodes to 0,
        // below the two-byte minimum of 0x80; ED A0 80 decodes to 0xD800, a surrogate.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace quillpost
