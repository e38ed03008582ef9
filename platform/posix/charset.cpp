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

}  // namespace quillpost
