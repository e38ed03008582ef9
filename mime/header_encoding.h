#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// Header values that hold non-ASCII bytes, put into 7-bit forms that readers
// decode: RFC 2047 encoded words for texts and display names, RFC 2231 for
// file name parameters. ASCII values stay as given, except in the address
// lists built from parsed entries (DisplayNamePhrase, HeaderAddress).

// The length that folded header lines keep to where a blank allows.
inline constexpr std::size_t kFoldedHeaderLine = 76;

// The text as UTF-8 encoded words ("=?utf-8?Q?...?=" or B, whichever is
// shorter for the text), separated by single blanks; each word is short
// enough to stand on a folded line with a header name before it, and no
// character is split between words.
std::string EncodedWords(std::string_view text);

// An address list as typed ("Zoë <z@x>, \"Ünal, A\" <a@y>; b@z") with every
// display name that holds non-ASCII bytes made encoded words; quotes around
// such a name go, everything else stays as typed.
std::string EncodeDisplayNames(std::string_view addresses);

// A display name as an RFC 5322 phrase: as it is when it is atoms and single
// blanks, else a quoted string; encoded words when it holds non-ASCII bytes.
std::string DisplayNamePhrase(std::string_view name);

// An address as a header writes it: its local part (all of it without an
// '@') made a quoted string when it is ASCII but not a dot-atom.
std::string HeaderAddress(std::string_view address);

// "Name: value" with CR LF, folded before blanks so that lines keep to 76
// characters where a blank allows.
std::string FoldedHeaderLine(std::string_view name, std::string_view value);

// The RFC 2231 value for a parameter: "utf-8''" and the bytes percent-encoded.
std::string ExtendedParameterValue(std::string_view value);

// The name with each non-ASCII character (a UTF-8 sequence, or a stray byte)
// made "_", for readers that do not know RFC 2231.
std::string AsciiFallbackName(std::string_view name);

// The domain of the first address of an address list when it is a plain
// dot-atom domain; empty otherwise.
std::string AddressDomain(std::string_view addresses);

// True for a dot-atom (RFC 5322): atoms of letters, digits and !#$%&'*+-/=?^_`{|}~ joined by dots.
bool IsDotAtom(std::string_view text);

}  // namespace quillpost
