/*
 * Counts and finds characters in UTF-8 text, and cuts out the part of a recipient field's text
 * that is offered to assistive technology.
 */
#include "widgets/ui/recipient_accessible.h"

#include <algorithm>

#include "widgets/ui/recipient_edit.h"

namespace quillpost {
namespace {

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

long Utf8CharCount(std::string_view text) {
    return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::size_t Utf8ByteOfChar(std::string_view text, long index) {
    std::size_t byte = 0;
    for (long seen = 0; byte < text.size(); ++byte) {
        // Index 1 in "é," passes over the two bytes of é and returns 2.
        if (!IsContinuation(text[byte]) && seen++ == index) return byte;
    }
    return text.size();
}

RecipientAccessible::Shown RecipientAccessible::ShownText() const {
    const std::string& text = edit_.GetText();
    if (text.size() <= kWholeTextLimit) return {0, text};
    // The caret's neighbourhood: a quarter of the window before it, the rest after.
    long from = 0, to = 0;
    edit_.GetSelection(&from, &to);
    std::size_t caret = Utf8ByteOfChar(text, edit_.GetInsertionPoint());
    std::size_t start = caret > kWindowBytes / 4 ? caret - kWindowBytes / 4 : 0;
    // Near the end the window slides back to keep its full length: with 300000 bytes and the caret
    // at the end, start drops from 283616 to 234464.
    start = std::min(start, text.size() - kWindowBytes);
    while (start > 0 && IsContinuation(text[start])) --start;
    std::size_t end = std::min(text.size(), start + kWindowBytes);
    while (end < text.size() && IsContinuation(text[end])) ++end;
    return {start, text.substr(start, end - start)};
}

}  // namespace quillpost
