#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/skip_set.h"

namespace quillpost {

// Bare addresses in the order of their first appearance in the field text.
using AddressList = std::vector<std::string>;

// One entry of a field with the display name typed before its '<': without
// the name's quotes, white space runs as single blanks; empty when none.
struct AddressEntry {
    std::string name;
    std::string address;  // as ParseRecipients takes it

    bool operator==(const AddressEntry&) const = default;
};
using AddressEntries = std::vector<AddressEntry>;

// Texts are bytes in the locale's encoding (UTF-8): no byte of a multi-byte
// character is below 0x80, so separators, brackets and blanks found byte by
// byte are always whole characters.

// Pieces of the text between separators, blanks (spaces only) cut from both
// ends of each piece but only from the start of the last one; empty pieces
// are left out. No pieces for an empty text or a null separator. The views
// point into the text.
std::vector<std::string_view> SplitAtSeparator(std::string_view text, char separator);

// The bare address of one entry: what stands between '<' and '>' when the
// entry has a '<', else the whole entry, without quotes and the characters
// > < ? * # ( ) [ ] { } |. Blanks (spaces, tabs) at its ends or beside its
// '@' go too; a blank between two other characters stays, so that the
// address is never sent rather than sent to someone else.
std::string ExtractAddress(std::string_view entry);

// Appends the addresses of a field (entries separated by ',' or ';'), in
// lower case, to the list. With a skip set, an address already in the set
// is left out and every address taken is added to it. Returns whether the
// field text was not empty.
bool ParseRecipients(std::string_view fieldText, AddressList& list, SkipSet* skipSet = nullptr);

// The same entries as ParseRecipients takes, by the same rules, each with its
// display name: what a message's header lists.
bool ParseAddressEntries(std::string_view fieldText, AddressEntries& entries, SkipSet* skipSet = nullptr);

// Exactly one '@', followed by at least one dot; the part after the '@'
// neither begins nor ends with a dot nor holds two dots in a row; no blank.
// The part before the '@' is not examined otherwise.
bool IsValidAddress(std::string_view address);

// True when the address holds a byte below 0x20 or 0x7F (CR, LF, NUL, ...).
bool HasControlByte(std::string_view address);

// True for an address that must never be put into an SMTP command or a
// stored line, whatever IsValidAddress says: one with a control byte, or with
// a blank (a space inside it, which ExtractAddress leaves there).
bool IsUnsendableAddress(std::string_view address);

// Whether a send leaves the address out without naming it to the server:
// always when unsendable, and when invalid with invalid addresses skipped.
bool IsSkippedAddress(std::string_view address, bool skipInvalid);

// Space, tab, LF, VT, FF and CR: what is trimmed from recipient entries.
bool IsFieldWhiteSpace(char c);
std::string_view TrimFieldWhiteSpace(std::string_view text);

// The text up to its first carriage return or line feed.
std::string_view CutAtLineEnd(std::string_view text);

}  // namespace quillpost
