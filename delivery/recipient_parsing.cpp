#include "delivery/recipient_parsing.h"

#include <algorithm>
#include <cstring>

namespace quillpost {

namespace {

bool IsFieldWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimFieldWhiteSpace(std::string_view text) {
    while (!text.empty() && IsFieldWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsFieldWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The sixteen characters that never belong to a bare address.
constexpr std::string_view kRemovedFromAddress = " \t\"'><?*#()[]{}|";

bool IsRemovedFromAddress(char c) {
    return kRemovedFromAddress.find(c) != std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> SplitAtSeparator(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    if (text.empty() || separator == '\0') return pieces;
    pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1);

    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        const bool last = end == std::string_view::npos;
        std::string_view piece = text.substr(start, last ? std::string_view::npos : end - start);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        if (!last) {
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        }
        if (!piece.empty()) pieces.push_back(piece);
        if (last) break;
        start = end + 1;
    }
    return pieces;
}

std::string ExtractAddress(std::string_view entry) {
    std::string_view address = entry;
    if (const std::size_t open = entry.find('<'); open != std::string_view::npos) {
        address = entry.substr(open + 1);
        if (const std::size_t close = address.find('>'); close != std::string_view::npos) {
            address = address.substr(0, close);
        }
    }
    std::string bare;
    bare.reserve(address.size());
    for (char c : address) {
        if (!IsRemovedFromAddress(c)) bare.push_back(c);
    }
    return bare;
}

void ToLowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

bool ParseRecipients(std::string_view fieldText, AddressList& list, SkipSet* skipSet) {
    if (fieldText.empty()) return false;
    std::string copy(fieldText);
    std::replace(copy.begin(), copy.end(), ';', ',');
    // Quotes give no protection: a comma inside a display name splits the entry.
    for (std::string_view piece : SplitAtSeparator(copy, ',')) {
        piece = TrimFieldWhiteSpace(piece);
        if (piece.empty()) continue;
        std::string address = ExtractAddress(piece);
        if (address.empty()) continue;
        ToLowerAscii(address);
        if (skipSet && !skipSet->Insert(address)) continue;
        list.push_back(std::move(address));
    }
    return true;
}

bool IsValidAddress(std::string_view address) {
    if (address.empty()) return false;
    bool atSeen = false;
    bool dotJustAfterAt = false;  // the previous character was a dot after the '@'
    bool dotAfterAt = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (c == '@') {
            if (atSeen) return false;
            if (i + 1 < address.size() && address[i + 1] == '.') return false;
            atSeen = true;
        } else if (c == '.') {
            if (dotJustAfterAt) return false;
            if (atSeen) {
                dotJustAfterAt = true;
                dotAfterAt = true;
            } else {
                dotJustAfterAt = false;
            }
        } else {
            dotJustAfterAt = false;
        }
    }
    return dotAfterAt && !dotJustAfterAt;
}

bool HasControlByte(std::string_view address) {
    return std::any_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string_view CutAtLineEnd(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace quillpost
