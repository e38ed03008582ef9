#include "mime/header_encoding.h"

#include <algorithm>
#include <vector>

#include "mime/base64.h"
#include "mime/utf8.h"
#include "platform/text.h"

namespace quillpost {
namespace {

constexpr std::size_t kFoldedLine = kFoldedHeaderLine;
// Short enough that "Subject: " and the word keep to a folded line.
constexpr std::size_t kMaxWordPayload = 54;  // the word is 12 characters more

// The characters RFC 2047 lets stand unencoded in a display name, which is stricter than for plain
// header text. "=", "?" and "_" are left out because they have a meaning inside the word: a real
// "_" becomes "=5F", since "_" stands for a blank.
bool IsQPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/';
}

std::string QEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : bytes) {
        if (c == ' ') {
            encoded += '_';
        } else if (IsQPlain(c)) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '=';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

// At least 1, even where no valid sequence starts, so loops that step by this length move past a
// stray byte instead of standing still.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    return std::max<std::size_t>(Utf8SequenceLength(text, i), 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Walks the text as an address header reads it, passing over quoted strings and
// comments (each with its backslash escapes): visit(i) sees every other offset and
// stops the walk by returning false. The offset it stopped at, or npos.
template <typename Visit>
std::size_t ScanOutsideQuotesAndComments(std::string_view text, Visit visit) {
    bool quoted = false;
    int comment = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (comment > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++comment;
            else if (c == ')') --comment;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (!visit(i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The items of an address list between top-level "," or ";", as offsets.
std::vector<std::pair<std::size_t, std::size_t>> AddressItems(std::string_view list) {
    std::vector<std::pair<std::size_t, std::size_t>> items;
    int angle = 0;
    std::size_t start = 0;
    ScanOutsideQuotesAndComments(list, [&](std::size_t i) {
        const char c = list[i];
        if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            --angle;
        } else if ((c == ',' || c == ';') && angle == 0) {
            items.emplace_back(start, i);
            start = i + 1;
        }
        return true;
    });
    items.emplace_back(start, list.size());
    return items;
}

// The offset of the "<" that opens the item's address, outside quotes and comments.
std::size_t AngleAddressStart(std::string_view item) {
    return ScanOutsideQuotesAndComments(item, [item](std::size_t i) { return item[i] != '<'; });
}

std::string Unquoted(std::string_view phrase) {
    if (phrase.size() < 2 || phrase.front() != '"' || phrase.back() != '"') return std::string(phrase);
    std::string text;
    for (std::size_t i = 1; i + 1 < phrase.size(); ++i) {
        // A backslash gives way to the character after it, unless that character is the closing
        // quote; then the backslash itself is kept.
        if (phrase[i] == '\\' && i + 2 < phrase.size()) ++i;
        text += phrase[i];
    }
    return text;
}

bool IsAtomChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// An RFC 5322 quoted string of the text.
std::string QuotedString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string EncodedWords(std::string_view text) {
    // One choice for the whole text, with Q winning a tie. "Zoë" is 4 bytes: Q needs 2 + 6 = 8
    // characters and base64 (4 + 2) / 3 * 4 = 8, so the result is "=?utf-8?Q?Zo=C3=AB?=".
    const bool useQ = QEncode(text).size() <= (text.size() + 2) / 3 * 4;
    std::string words;
    std::size_t i = 0;
    while (i < text.size()) {
        // As many whole characters as the word's payload takes.
        std::size_t end = i;
        std::size_t payload = 0;
        while (end < text.size()) {
            const std::size_t length = CharacterLength(text, end);
            // Q length adds up character by character, but base64 length depends on the byte count
            // of the chunk so far. With two-byte characters, 38 bytes give 52 and 40 bytes would
            // give 56, over the limit of 54, so a word takes 19 of them.
            const std::size_t grown =
                useQ ? payload + QEncode(text.substr(end, length)).size() : (end + length - i + 2) / 3 * 4;
            // The test on end lets a first character in whatever its size, so the outer loop moves
            // forward on each turn.
            if (grown > kMaxWordPayload && end > i) break;
            payload = grown;
            end += length;
        }
        const std::string_view chunk = text.substr(i, end - i);
        // Decoders drop blanks between neighbouring encoded words, so this one does not show up in
        // the text. Blanks of the text itself travel inside the words.
        if (!words.empty()) words += ' ';
        words += useQ ? "=?utf-8?Q?" + QEncode(chunk) + "?=" : "=?utf-8?B?" + Base64Encode(chunk) + "?=";
        i = end;
    }
    return words;
}

std::string EncodeDisplayNames(std::string_view addresses) {
    std::string encoded;
    // End of the input already carried over to the result. For b@z, Zoë <z@x> the second item
    // begins at 4 and its name at 5, so bytes 0 to 4 are copied, the encoded name follows, and
    // copied moves to 9; the final append adds the rest.
    std::size_t copied = 0;
    for (const auto& [begin, end] : AddressItems(addresses)) {
        const std::string_view item = addresses.substr(begin, end - begin);
        const std::size_t angle = AngleAddressStart(item);
        if (angle == std::string_view::npos) continue;
        std::size_t phraseStart = 0, phraseEnd = angle;
        while (phraseStart < phraseEnd && IsBlank(item[phraseStart])) ++phraseStart;
        while (phraseEnd > phraseStart && IsBlank(item[phraseEnd - 1])) --phraseEnd;
        const std::string_view phrase = item.substr(phraseStart, phraseEnd - phraseStart);
        if (!HasNonAscii(phrase)) continue;
        encoded.append(addresses, copied, begin + phraseStart - copied);
        encoded += EncodedWords(Unquoted(phrase));
        copied = begin + phraseEnd;
    }
    encoded.append(addresses, copied);
    return encoded;
}

std::string DisplayNamePhrase(std::string_view name) {
    if (HasNonAscii(name)) return EncodedWords(name);
    const bool atoms = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                       name.find("  ") == std::string_view::npos &&
                       std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || IsAtomChar(c); });
    return atoms ? std::string(name) : QuotedString(name);
}

std::string HeaderAddress(std::string_view address) {
    const std::string_view local = address.substr(0, std::min(address.rfind('@'), address.size()));
    if (IsDotAtom(local) || HasNonAscii(local)) return std::string(address);
    return QuotedString(local).append(address.substr(local.size()));
}

std::string FoldedHeaderLine(std::string_view name, std::string_view value) {
    std::string rest = std::string(name) + ": " + std::string(value);
    std::string folded;
    std::size_t contentStart = name.size() + 2;
    while (rest.size() > kFoldedLine) {
        // A blank at index 76 still counts, as the line before it is then exactly 76 characters
        // long.
        std::size_t blank = rest.find_last_of(" \t", kFoldedLine);
        // A blank at or before contentStart would leave a line with no content, or, at index 0 of
        // a continuation, cut off nothing and loop forever. The next blank further on is taken
        // instead, at the price of a longer line; without one the rest stays whole.
        if (blank == std::string::npos || blank <= contentStart) blank = rest.find_first_of(" \t", kFoldedLine + 1);
        if (blank == std::string::npos) break;
        folded.append(rest, 0, blank).append("\r\n");
        // The blank stays at the front of the rest, where it marks the next line as a
        // continuation.
        rest.erase(0, blank);
        contentStart = 1;
    }
    return folded + rest + "\r\n";
}

std::string ExtendedParameterValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded = "utf-8''";
    for (const char c : value) {
        // "%", "'" and "*" are not in the set because RFC 2231 gives them a meaning. "é.txt"
        // becomes "utf-8''%C3%A9.txt".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        if (plain) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string AsciiFallbackName(std::string_view name) {
    std::string fallback;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = CharacterLength(name, i);
        fallback += static_cast<unsigned char>(name[i]) > 127 ? std::string("_") : std::string(name.substr(i, length));
        i += length;
    }
    return fallback;
}

bool IsDotAtom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || IsAtomChar(c); });
}

// The first item that is not blank decides: if it has no "@" or its domain is no dot-atom, such as
// a bracketed address literal, the result is empty and later items are not tried. Blank items, as
// before a leading comma, are passed over.
std::string AddressDomain(std::string_view addresses) {
    const auto items = AddressItems(addresses);
    for (const auto& [begin, end] : items) {
        std::string_view item = addresses.substr(begin, end - begin);
        if (const std::size_t angle = AngleAddressStart(item); angle != std::string_view::npos) {
            item.remove_prefix(angle + 1);
            item = item.substr(0, item.find('>'));
        }
        while (!item.empty() && IsBlank(item.front())) item.remove_prefix(1);
        while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
        if (item.empty()) continue;
        // The last "@" is used because a quoted local part may hold one too.
        const std::size_t at = item.rfind('@');
        if (at == std::string_view::npos) return {};
        const std::string_view domain = item.substr(at + 1);
        return IsDotAtom(domain) ? std::string(domain) : std::string();
    }
    return {};
}

}  // namespace quillpost
