#pragma once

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

}  // namespace quillpost
