#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quillpost {

// One card of an address book file: its display name and every e-mail
// address it carries, in file order.
struct VCardContact {
    std::string name;
    std::vector<std::string> addresses;

    bool operator==(const VCardContact&) const = default;
};

// The cards of a vCard file of version 2.1, 3.0 or 4.0, as the common address
// books write them: folded lines, 2.1's quoted-printable values and CHARSET
// parameters, 3.0 and 4.0's backslash escapes. The name is FN, else the parts
// of N in reading order. Texts come out as UTF-8; a value in no declared
// character set that is not UTF-8 is read as Windows-1252, as old exports
// write it. Cards nested in a card (2.1's AGENT) are left out.
std::vector<VCardContact> ParseVCards(std::string_view text);

// Reads a vCard file whole. A file that cannot be read, that is larger than
// kMaxVCardFileSize or that holds no card gives a failure that says so, for
// the user, and no contacts.
Result<std::vector<VCardContact>> ReadVCardFile(const std::string& path);

inline constexpr std::size_t kMaxVCardFileSize = 512u << 20;

}  // namespace quillpost
