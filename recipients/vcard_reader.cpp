#include "recipients/vcard_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/charset.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace quillpost {
namespace {

// One content line: "group.NAME;PARAM=a;BARE:value" taken apart.
struct Property {
    // The views point into the line given to ParseProperty, so that line has to outlive the
    // property.
    std::string_view name;
    bool quotedPrintable = false;
    std::string_view charset;
    std::string_view value;
};

// Splits a content line at its first colon outside double quotes.
std::optional<Property> ParseProperty(std::string_view line) {
    bool quoted = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    Property property;
    property.value = line.substr(colon + 1);
    std::string_view head = line.substr(0, colon);

    std::vector<std::string_view> parts;
    quoted = false;
    size_t start = 0;
    // Runs one step past the end so that the last part is pushed as well; even an empty head gives
    // one part, which parts.front() relies on.
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            parts.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string_view name = TrimBlanks(parts.front());
    // Drops the group: "item1.EMAIL" becomes "EMAIL".
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    property.name = name;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view parameter = TrimBlanks(parts[i]);
        const size_t equals = parameter.find('=');
        // A parameter without "=" serves as both key and value, so 2.1's bare "QUOTED-PRINTABLE"
        // is recognised just like "ENCODING=QUOTED-PRINTABLE".
        std::string_view key = equals == std::string_view::npos ? parameter : parameter.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? parameter : parameter.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        key = TrimBlanks(key);
        if (EqualsIgnoringCase(key, "CHARSET")) {
            property.charset = value;
        } else if ((EqualsIgnoringCase(key, "ENCODING") || equals == std::string_view::npos) &&
                   EqualsIgnoringCase(value, "QUOTED-PRINTABLE")) {
            property.quotedPrintable = true;
        }
    }
    return property;
}

std::string DecodeQuotedPrintable(std::string_view value) {
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
        // Needs two characters after the "=". "=3D" gives 3 * 16 + 13 = 61, which is "=" itself; a
        // "=" without two hex digits stays in the text as it is.
        if (value[i] == '=' && i + 2 < value.size()) {
            const int high = HexDigitValue(value[i + 1]);
            const int low = HexDigitValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += value[i];
    }
    return decoded;
}

// The value's bytes as UTF-8, from the declared set or, without one, from
// UTF-8 or else Windows-1252.
std::string ToText(const std::string& bytes, std::string_view charset) {
    // A declared set that cannot be converted is not an error: the value falls through to the
    // guesses below.
    if (!charset.empty() && !EqualsIgnoringCase(charset, "UTF-8")) {
        if (auto converted = ConvertToUtf8(bytes, charset)) return *converted;
    }
    if (ValidUtf8Prefix(bytes) == bytes.size()) return bytes;
    if (auto converted = ConvertToUtf8(bytes, "WINDOWS-1252")) return *converted;
    // Reached when the Windows-1252 conversion gives nothing; if this one fails too, the text is
    // empty.
    return ConvertToUtf8(bytes, "ISO-8859-1").value_or(std::string{});
}

// Splits at unescaped separators and undoes 3.0 and 4.0's backslash escapes.
std::vector<std::string> Components(std::string_view value, char separator) {
    // Starts with one empty component, so back() is valid from the first character and the result
    // is never empty. "a;;b" gives three components, the middle one empty.
    std::vector<std::string> components(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            // An escaped line break becomes a blank, which keeps names and addresses on one line.
            // Any other escaped character stands for itself and does not act as a separator; a
            // lone backslash at the end is kept.
            components.back() += (next == 'n' || next == 'N') ? ' ' : next;
        } else if (c == separator) {
            components.emplace_back();
        } else {
            components.back() += c;
        }
    }
    return components;
}

// With NUL as the separator, ordinary text stays in one piece and only the escapes are undone.
std::string Unescaped(std::string_view value) { return Components(value, '\0').front(); }

void AppendWord(std::string& text, std::string_view word) {
    word = TrimBlanks(word);
    if (word.empty()) return;
    if (!text.empty()) text += ' ';
    text += word;
}

// N is "Family;Given;Additional;Prefixes;Suffixes"; it reads as
// "Prefixes Given Additional Family Suffixes".
std::string NameFromParts(const std::string& value) {
    std::vector<std::string> parts = Components(value, ';');
    // Missing parts become empty and surplus ones are dropped, so the indices 0 to 4 below are
    // always valid.
    parts.resize(5);
    std::string name;
    // "Doe;Jane;Ann,May;Dr.;" reads as "Dr. Jane Ann May Doe": commas separate several words
    // within a part, and AppendWord skips the empty ones.
    for (const int index : {3, 1, 2, 0, 4}) {
        for (const std::string& word : Components(parts[index], ',')) AppendWord(name, word);
    }
    return name;
}

bool IsVersionLine(std::string_view line, std::string_view version) {
    line = TrimBlanks(line);
    return line.size() == 8 + version.size() && EqualsIgnoringCase(line.substr(0, 8), "VERSION:") &&
           line.substr(8) == version;
}

// The physical lines joined into content lines: a line that starts with a
// blank continues the one before, and so does the line after a 2.1
// quoted-printable line that ends in "=" (a soft line break). 3.0 and 4.0
// drop the blank that starts a continued line; 2.1 folds at blanks and keeps it.
std::vector<std::string> ContentLines(std::string_view text) {
    std::vector<std::string> lines;
    bool softBreak = false;
    bool keepsFoldingBlank = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        // CR LF, a lone LF and a lone CR each count as one line end.
        if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r')) ++at;

        // Tested before the folding rule: after a soft break the next line belongs to the value
        // whole, leading blanks included. A blank line adds nothing and ends the value.
        if (softBreak && !lines.empty()) {
            lines.back().pop_back();  // the "="
            lines.back() += TrimBlanks(line).empty() ? std::string_view{} : line;
        } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back() += keepsFoldingBlank ? line : line.substr(1);
        } else if (!TrimBlanks(line).empty()) {
            // The folding rule changes at the VERSION line and holds until another one is met, so
            // a file may mix cards of different versions.
            if (IsVersionLine(line, "2.1")) keepsFoldingBlank = true;
            if (IsVersionLine(line, "3.0") || IsVersionLine(line, "4.0")) keepsFoldingBlank = false;
            lines.emplace_back(line);
        } else {
            softBreak = false;
            continue;
        }
        softBreak = false;
        const std::string& current = lines.back();
        // The final "=" alone proves nothing, as base64 data can end in it too; the line is parsed
        // to see whether it is quoted-printable.
        if (!current.empty() && current.back() == '=') {
            const auto property = ParseProperty(current);
            softBreak = property && property->quotedPrintable;
        }
    }
    return lines;
}

}  // namespace

std::vector<VCardContact> ParseVCards(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<VCardContact> contacts;
    int depth = 0;
    VCardContact card;
    std::string fullName;
    std::string partsName;
    for (const std::string& line : ContentLines(text)) {
        const auto property = ParseProperty(line);
        if (!property) continue;
        const std::string_view name = property->name;
        const std::string_view value = TrimBlanks(property->value);
        if (EqualsIgnoringCase(name, "BEGIN") && EqualsIgnoringCase(value, "VCARD")) {
            if (++depth == 1) {
                card = {};
                fullName.clear();
                partsName.clear();
            }
            continue;
        }
        if (EqualsIgnoringCase(name, "END") && EqualsIgnoringCase(value, "VCARD")) {
            if (depth > 0 && --depth == 0) {
                card.name = !fullName.empty() ? fullName : partsName;
                contacts.push_back(std::move(card));
                card = {};
            }
            continue;
        }
        if (depth != 1) continue;
        const bool isFullName = EqualsIgnoringCase(name, "FN");
        const bool isParts = EqualsIgnoringCase(name, "N");
        const bool isEmail = EqualsIgnoringCase(name, "EMAIL");
        if (!isFullName && !isParts && !isEmail) continue;
        const std::string bytes =
            property->quotedPrintable ? DecodeQuotedPrintable(property->value) : std::string(property->value);
        const std::string decoded = ToText(bytes, property->charset);
        if (isFullName) {
            // A control character (a decoded line end, a NUL) is no part of a name.
            fullName = std::string(TrimBlanks(BlankControlCharacters(Unescaped(decoded))));
        } else if (isParts) {
            partsName = std::string(TrimBlanks(BlankControlCharacters(NameFromParts(decoded))));
        } else {
            const std::string unescaped = Unescaped(decoded);
            std::string_view kept = unescaped;
            kept.remove_prefix(std::min(kept.find_first_not_of(" \t"), kept.size()));
            kept = kept.substr(0, kept.find_last_not_of(" \t") + 1);
            std::string address(kept);
            if (StartsWithIgnoringCase(address, "mailto:")) {
                address.erase(0, 7);
            }
            // An address with a control character inside is no address at all.
            if (!address.empty() && !HasControlCharacter(address)) card.addresses.push_back(std::move(address));
        }
    }
    return contacts;
}

Result<std::vector<VCardContact>> ReadVCardFile(const std::string& path) {
    const std::string shown = EscapeControlCharacters(path);
    File in = File::Open(path, FileAccess::Read);
    if (!in.IsOpen()) return Failure<>{"Failed to open file \"" + shown + "\": " + std::strerror(errno) + "."};
    const std::optional<FileStatus> status = in.Status();
    if (!status) return Failure<>{"Failed to read file \"" + shown + "\"."};
    if (status->size > kMaxVCardFileSize) {
        return Failure<>{"The file \"" + shown + "\" is too large for an address book (more than " +
                         std::to_string(kMaxVCardFileSize >> 20) + " MB)."};
    }
    std::string text(static_cast<size_t>(status->size), '\0');
    for (std::size_t filled = 0; filled < text.size();) {
        const std::int64_t got = in.Read(text.data() + filled, text.size() - filled);
        if (got <= 0) return Failure<>{"Failed to read file \"" + shown + "\"."};
        filled += static_cast<std::size_t>(got);
    }
    std::vector<VCardContact> contacts = ParseVCards(text);
    if (contacts.empty()) {
        return Failure<>{"The file \"" + shown + "\" holds no contacts: it is not a vCard file (.vcf)."};
    }
    return contacts;
}

}  // namespace quillpost
