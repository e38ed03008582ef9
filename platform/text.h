#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillpost {

// The text without spaces, tabs, CRs and LFs at either end.
std::string_view TrimBlanks(std::string_view text);

// Letter case of the ASCII letters only, whatever the locale: other bytes stay
// as they are, so multi-byte characters are never split or changed.
char LowerAscii(char c);
std::string LowerAscii(std::string_view text);
void ToLowerAscii(std::string& text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit in either case, or -1.
int HexDigitValue(char c);

// Length of the well-formed UTF-8 sequence at pos (1 to 4), or 0 when the
// bytes there are ill-formed: strict UTF-8, no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Control characters: C0 (including NUL, CR and LF), DEL and, as UTF-8, the C1
// controls U+0080 to U+009F, which some terminals also act on.
bool HasControlCharacter(std::string_view text);
// The text with each control character replaced by one blank.
std::string BlankControlCharacters(std::string_view text);
// The text as one line of a report or log may show it: each control character
// written as \xNN (C1 as \u00NN), so that no name can end the line or fake another.
std::string EscapeControlCharacters(std::string_view text);

// The offset of the first ill-formed byte, or the text's size when it is all
// valid UTF-8.
std::size_t ValidUtf8Prefix(std::string_view text);

// A count with its thousands grouped by commas, as reports show them: "19,862".
std::string GroupedDigits(std::uint64_t count);

}  // namespace quillpost
