/*
 * Formats one recipient for display; the 3 added to the reserved size covers the " <" and ">"
 * around the address.
 */
#include "recipients/recipient_entry.h"

namespace quillpost {

std::string DisplayText(const RecipientEntry& entry) {
    if (entry.name.empty()) return entry.address;
    std::string text;
    text.reserve(entry.name.size() + entry.address.size() + 3);
    text.append(entry.name).append(" <").append(entry.address).append(">");
    return text;
}

}  // namespace quillpost
