#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "delivery/skip_set.h"

namespace quillpost {

// Bare addresses in the order of their first appearance in the field text.
using AddressList = std::vector<std::string>;

// Texts are bytes in the locale's encoding (UTF-8): no byte of a multi-byte
// character is below 0x80, so separators, brackets and blanks found byte by
// byte are always whole characters.

// Pieces of the text between separators, blanks (spaces only) cut from both
// ends of each piece but only from the start of the last one; empty pieces
// are left out. No pieces for an empty text or a null separator. The views
// point into the text.
std::vector<std::string_view> SplitAtSeparator(std::string_view text, char separator);

// The bare address of one entry: what stands between '<' and '>' when the
// entry has a '<', else the whole entry, without blanks, tabs, quotes and
// the characters > < ? * # ( ) [ ] { } |.
std::string ExtractAddress(std::string_view entry);

// Appends the addresses of a field (entries separated by ',' or ';'), in
// lower case, to the list. With a skip set, an address already in the set
// is left out and every address taken is added to it. Returns whether the
// field text was not empty.
bool ParseRecipients(std::string_view fieldText, AddressList& list, SkipSet* skipSet = nullptr);

// Exactly one '@', followed by at least one dot; the part after the '@'
// neither begins nor ends with a dot nor holds two dots in a row. The part
// before the '@' is not examined.
bool IsValidAddress(std::string_view address);

// True when the address holds a byte below 0x20 or 0x7F (CR, LF, NUL, ...).
// Such an address must never be put into an SMTP command or a stored line,
// whatever IsValidAddress says.
bool HasControlByte(std::string_view address);

// Space, tab, LF, VT, FF and CR: what is trimmed from recipient entries.
bool IsFieldWhiteSpace(char c);
std::string_view TrimFieldWhiteSpace(std::string_view text);

// The text up to its first carriage return or line feed.
std::string_view CutAtLineEnd(std::string_view text);

}  // namespace quillpost
