/*
 * Builds the text the send log adds for one line, in a single pass over the input.
 */
#include "delivery/send_log_text.h"

namespace quillpost {

std::string LogLineText(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string line;
    line.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The LF of a pair is skipped, so "a\r\nb" gives "a\nb\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += '\n';
        } else {
            line += text[i];
        }
    }
    line += '\n';
    return line;
}

}  // namespace quillpost
