#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quillpost {
namespace {

TEST(AsciiText, CaseAndHexHelpersTouchOnlyAscii) {
    // A locale whose tolower maps high bytes must not change the results.
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        std::string text, lower;
    };
    // The characters @ [ ` { stand directly beside the letter ranges, so a range one too wide
    // would change them.
    for (const Case& c : std::initializer_list<Case>{
             {"", ""},
             {"ABC xyz @[`{", "abc xyz @[`{"},
             {"CAF\xC3\x89.PNG", "caf\xC3\x89.png"},  // É's UTF-8 bytes stay
             {"\xC0\xDE", "\xC0\xDE"},
         }) {
        EXPECT_EQ(LowerAscii(c.text), c.lower) << c.text;
        std::string inPlace = c.text;
        ToLowerAscii(inPlace);
        EXPECT_EQ(inPlace, c.lower);
        EXPECT_TRUE(EqualsIgnoringCase(c.text, c.lower));
    }
    EXPECT_FALSE(EqualsIgnoringCase("\xC3\x89", "\xC3\xA9"));  // É and é are not ASCII
    EXPECT_FALSE(EqualsIgnoringCase("abc", "abcd"));
    EXPECT_TRUE(StartsWithIgnoringCase("HeX(7):00", "hex"));
    EXPECT_TRUE(StartsWithIgnoringCase("dword:1", "DWORD:"));
    // A text shorter than the prefix must not match.
    EXPECT_FALSE(StartsWithIgnoringCase("he", "hex"));

    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
    // Neighbours of the three digit ranges, such as / before 0 and : after 9, and a byte that is
    // negative where char is signed.
    for (char c : std::string("gG/:@`\xC0 ")) EXPECT_EQ(HexDigitValue(c), -1) << c;
    // The locale belongs to the whole process, so later tests need it set back.
    std::setlocale(LC_ALL, "C");
}

TEST(Text, ControlCharactersAreEscapedOrBlanked) {
    using namespace std::string_literals;
    struct Case {
        std::string text, escaped, blanked;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"plain/path name.html", "plain/path name.html", "plain/path name.html"},
             {"evil\nPage: /etc/passwd", "evil\\x0APage: /etc/passwd", "evil Page: /etc/passwd"},
             {"a\r\n\tb", "a\\x0D\\x0A\\x09b", "a   b"},
             {"nul\0end"s, "nul\\x00end", "nul end"},
             {"\x1B[31mred\x7F", "\\x1B[31mred\\x7F", " [31mred "},
             {"next\xC2\x85line\xC2\x9B", "next\\u0085line\\u009B", "next line "},  // C1 controls
             {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA8", "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA8",
              "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA8"},
             {"C:\\Users\\x0A", "C:\\Users\\x0A", "C:\\Users\\x0A"},
             {"cut\xC2", "cut\xC2", "cut\xC2"},
         }) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped) << c.text;
        EXPECT_EQ(BlankControlCharacters(c.text), c.blanked) << c.text;
        EXPECT_EQ(HasControlCharacter(c.text), c.text != c.escaped) << c.text;
    }
}

}  // namespace
}  // namespace quillpost
