#include "delivery/dot_stuffing.h"

namespace quillpost {

void DotStuffingFilter::Feed(std::string_view chunk, std::string& out) {
    for (char c : chunk) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') continue;  // the LF of a CR LF already sent
        }
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            pendingCr_ = c == '\r';
            lineStart_ = true;
            continue;
        }
        if (lineStart_ && c == '.') out += '.';
        lineStart_ = false;
        out += c;
    }
}

std::string DotStuffingFilter::Terminator() { return lineStart_ ? ".\r\n" : "\r\n.\r\n"; }

}  // namespace quillpost
