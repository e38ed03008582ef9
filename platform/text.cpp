#include "platform/text.h"

namespace quillpost {
namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the control character at pos (1, or 2 for a C1 control in
// UTF-8), 0 when there is none.
std::size_t ControlLength(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x20 || byte == 0x7F) return 1;
    if (byte == 0xC2 && pos + 1 < text.size() && InRange(static_cast<unsigned char>(text[pos + 1]), 0x80, 0x9F))
        return 2;
    return 0;
}

template <typename Replace>
std::string ReplaceControls(std::string_view text, Replace replace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = ControlLength(text, i);
        if (length == 0) {
            out += text[i++];
            continue;
        }
        replace(out, static_cast<unsigned char>(text[i + length - 1]), length);
        i += length;
    }
    return out;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ControlLength(text, i) > 0) return true;
    return false;
}

std::string BlankControlCharacters(std::string_view text) {
    return ReplaceControls(text, [](std::string& out, unsigned char, std::size_t) { out += ' '; });
}

std::string EscapeControlCharacters(std::string_view text) {
    return ReplaceControls(text, [](std::string& out, unsigned char code, std::size_t length) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        out += length == 1 ? "\\x" : "\\u00";
        out += kDigits[code >> 4];
        out += kDigits[code & 0xF];
    });
}

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    // A text of blanks alone must stop here, because substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    // Past the end this yields 0, which is no continuation byte, so a cut sequence fails the same
    // tests as a malformed one.
    const auto at = [&](std::size_t i) -> unsigned char {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
    };
    const unsigned char lead = at(0);
    if (pos >= text.size()) return 0;
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (InRange(lead, 0xC2, 0xDF)) return IsContinuation(at(1)) ? 2 : 0;
    if (InRange(lead, 0xE0, 0xEF)) {
        // After E0 a second byte below A0 would be overlong. After ED one above 9F would be a
        // surrogate: ED A0 80 stands for U+D800.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return InRange(at(1), low, high) && IsContinuation(at(2)) ? 3 : 0;
    }
    if (InRange(lead, 0xF0, 0xF4)) {
        // The same idea for four bytes: F0 needs at least 90 to reach U+10000, and F4 90 80 80
        // would already be U+110000.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return InRange(at(1), low, high) && IsContinuation(at(2)) && IsContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

std::size_t ValidUtf8Prefix(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, pos);
        // pos is where the bad sequence starts, not the byte inside it that broke it: 61 E2 82
        // gives 1.
        if (length == 0) return pos;
        pos += length;
    }
    return pos;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    ToLowerAscii(lower);
    return lower;
}

void ToLowerAscii(std::string& text) {
    for (char& c : text) c = LowerAscii(c);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // An empty prefix matches every text.
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string GroupedDigits(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace quillpost
