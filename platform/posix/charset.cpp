/*
 * Converts text to UTF-8 with iconv, in a strict and a forgiving way. ConvertToUtf8 gives nothing
 * when the charset is unknown or some bytes do not fit it, while ConvertToUtf8Replacing gives a
 * text in either case. Both collect the output through a 4096-byte buffer, one round per iconv
 * call.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <vector>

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
        // E2BIG only means that the buffer is full, so the next round goes on where iconv left in
        // and inLeft. Other errors, a character cut off at the end among them, fail the whole
        // text.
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

std::string ConvertToUtf8Replacing(std::string_view bytes, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    // An unknown charset is read as WINDOWS-1252; if that is missing too, the bytes come back
    // unconverted.
    if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "WINDOWS-1252");
    std::string out;
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::vector<char> buffer(4096);
    while (inLeft > 0) {
        char* outPointer = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        // One U+FFFD stands for one skipped byte, so inLeft shrinks and the loop ends.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // a byte the charset does not have
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return out;
}

}  // namespace quillpost
