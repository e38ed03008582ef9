/*
 * Checks an address in one pass, remembering whether the at sign and a dot after it have been
 * seen.
 */
#include "delivery/address_check.h"

namespace quillpost {

bool IsValidAddress(std::string_view address) {
    bool seenAt = false;
    bool previousDotAfterAt = false;
    bool seenDotAfterAt = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        char c = address[i];
        if (c == '@') {
            if (seenAt) return false;
            if (i + 1 < address.size() && address[i + 1] == '.') return false;
            seenAt = true;
        } else if (c == '.') {
            if (previousDotAfterAt) return false;
            previousDotAfterAt = seenAt;
            seenDotAfterAt = seenDotAfterAt || seenAt;
        } else {
            previousDotAfterAt = false;
        }
    }
    return seenDotAfterAt && !previousDotAfterAt;
}

}  // namespace quillpost
