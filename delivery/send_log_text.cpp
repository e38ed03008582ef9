#include "delivery/send_log_text.h"

#include "platform/text.h"

namespace quillpost {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void AppendLogLineText(std::string& shown, std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    const bool utf8 = ValidUtf8Prefix(text) == text.size();
    // Most lines hold no CR: those are copied whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != '\r' && (utf8 || static_cast<unsigned char>(text[i]) < 0x80)) continue;
        shown.append(text.substr(start, i - start));
        if (end) break;
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            shown += '\n';
        } else {
            const auto byte = static_cast<unsigned char>(text[i]);
            shown += static_cast<char>(0xC0 | (byte >> 6));
            shown += static_cast<char>(0x80 | (byte & 0x3F));
        }
        start = i + 1;
    }
    shown += '\n';
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += IsContinuationByte(c) ? 0 : 1;
    return characters;
}

std::size_t Utf8PrefixSize(std::string_view text, std::size_t characters) {
    std::size_t size = 0;
    for (; size < text.size(); ++size) {
        if (!IsContinuationByte(text[size]) && characters-- == 0) break;
    }
    return size;
}

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() >= 60'000 && wait.count() % 60'000 == 0) return std::to_string(wait.count() / 60'000) + " min";
    if (wait.count() >= 1000) return std::to_string((wait.count() + 500) / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

}  // namespace quillpost
