#include "mime/html_entities.h"

#include <array>

#include "mime/utf8.h"
#include "platform/text.h"

namespace quillpost {
namespace {

// HTML's names for U+00A0 to U+00FF, in order.
constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// What HTML makes of the numbers 0x80 to 0x9F in a numeric reference (windows-1252).
constexpr std::array<char16_t, 32> kC1Replacements = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A numeric character reference at text[i] ("&#233;", "&#xE9;", the ";" optional):
// its UTF-8 bytes appended and its length returned, or 0 when there is none.
std::size_t DecodeNumericReference(std::string_view text, std::size_t i, std::string& out) {
    // Skips "&#". For "&#xE9;" the digits start at offset 3, the value grows to 14 * 16 + 9 = 233,
    // and the result is 6 with the bytes C3 A9 appended.
    std::size_t j = i + 2;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const std::size_t digitsStart = j;
    char32_t value = 0;
    bool tooLarge = false;
    while (j < text.size()) {
        const int digit = hex ? HexDigitValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Resetting the value just above the Unicode range keeps the next multiplication within 32
        // bits, however many digits follow. The loop goes on so that the remaining digits are
        // consumed with the reference.
        if (value > 0x10FFFF) {
            tooLarge = true;
            value = 0x110000;
        }
        ++j;
    }
    if (j == digitsStart) return 0;
    if (j < text.size() && text[j] == ';') ++j;
    // Zero, surrogates and numbers beyond Unicode have no valid UTF-8 form here, so U+FFFD takes
    // their place.
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    // "&#128;" gives index 0 and so U+20AC, the euro sign.
    if (value >= 0x80 && value <= 0x9F) value = kC1Replacements[value - 0x80];
    AppendUtf8(out, value);
    return j - i;
}

}  // namespace

std::size_t DecodeCharacterReference(std::string_view text, std::size_t i, std::string& out) {
    static constexpr struct {
        std::string_view entity;
        char byte;
    } kMarkupEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
    // These names match in any letter case but need their ";". One level is decoded per call:
    // "&amp;lt;" gives "&" and 5, leaving "lt;" in the input.
    for (const auto& [entity, byte] : kMarkupEntities) {
        if (StartsWithIgnoringCase(text.substr(i), entity)) {
            out += byte;
            return entity.size();
        }
    }
    if (i + 1 < text.size() && text[i + 1] == '#') return DecodeNumericReference(text, i, out);
    const std::size_t semicolon = text.find(';', i + 1);
    // The longest names in the table have six letters, which puts the ";" 7 places after the "&";
    // one much further on belongs to other text.
    if (semicolon == std::string_view::npos || semicolon - i > 8) return 0;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    if (name == "apos") {
        out += '\'';
        return semicolon + 1 - i;
    }
    // Letter case counts here, since "Eacute" and "eacute" are different characters. The position
    // gives the code point: "eacute" is at index 73, and 0xA0 + 73 is U+00E9.
    for (std::size_t k = 0; k < kLatin1Entities.size(); ++k) {
        if (kLatin1Entities[k] == name) {
            AppendUtf8(out, static_cast<char32_t>(0xA0 + k));
            return semicolon + 1 - i;
        }
    }
    return 0;
}

}  // namespace quillpost
