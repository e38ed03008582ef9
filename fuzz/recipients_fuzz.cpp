// The recipient parser and the skip set over any field text: addresses come out
// bare, in lower case and once each, the skip set agrees with a plain set, and a
// second parse of the same text with the filled set takes nothing new.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "delivery/recipient_parsing.h"
#include "delivery/skip_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    quillpost::AddressList list;
    quillpost::SkipSet skip;
    const bool notEmpty = quillpost::ParseRecipients(text, list, &skip);
    if (notEmpty == text.empty()) std::abort();
    std::unordered_set<std::string> seen;
    for (const std::string& address : list) {
        if (address.empty() || !seen.insert(address).second || !skip.Contains(address)) std::abort();
        for (char c : address) {
            if (c >= 'A' && c <= 'Z') std::abort();
            if (std::string_view(",; \t\"<>?*#()[]{}|").find(c) != std::string_view::npos) std::abort();
        }
        if (quillpost::IsValidAddress(address) && address.find('@') == std::string::npos) std::abort();
    }
    if (skip.size() != list.size()) std::abort();
    quillpost::AddressList again;
    quillpost::ParseRecipients(text, again, &skip);
    if (!again.empty()) std::abort();

    // The skip set against a plain set, over every piece of the text, filled half by
    // the plain path and half by the prefetching one.
    quillpost::SkipSet pieces;
    std::unordered_set<std::string> model;
    bool prefetching = false;
    for (std::string_view piece : quillpost::SplitAtSeparator(text, text.empty() ? ',' : text.front())) {
        const bool added = prefetching ? pieces.Insert(piece, quillpost::SkipSet::HashOf(piece)) : pieces.Insert(piece);
        if (added != model.insert(std::string(piece)).second) std::abort();
        prefetching = !prefetching;
    }
    if (pieces.size() != model.size() || pieces.bucket_count() < 2 * pieces.size()) std::abort();
    for (const std::string& piece : model) {
        if (!pieces.Contains(piece)) std::abort();
        if (pieces.Contains(piece + "\x01") != (model.count(piece + "\x01") == 1)) std::abort();
    }
    return 0;
}
