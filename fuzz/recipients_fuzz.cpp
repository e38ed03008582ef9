// The recipient parser and the skip set over any field text: addresses come out
// bare, in lower case and once each, the header's entries hold the same ones,
// the skip set agrees with a plain set, and a second parse of the same text
// with the filled set takes nothing new.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"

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
            if (std::string_view(",;\"<>?*#()[]{}|").find(c) != std::string_view::npos) std::abort();
        }
        // Blanks are left only between two other characters, never beside the '@',
        // and such an address is never sent.
        const std::size_t blank = address.find_first_of(" \t");
        if (blank != std::string::npos) {
            const std::size_t last = address.find_last_of(" \t");
            if (blank == 0 || last + 1 == address.size() || !quillpost::IsUnsendableAddress(address)) std::abort();
            for (std::size_t at = address.find('@'); at != std::string::npos; at = address.find('@', at + 1)) {
                if ((at > 0 && (address[at - 1] == ' ' || address[at - 1] == '\t')) ||
                    (at + 1 < address.size() && (address[at + 1] == ' ' || address[at + 1] == '\t')))
                    std::abort();
            }
        }
        if (quillpost::IsValidAddress(address) && address.find('@') == std::string::npos) std::abort();
        if (quillpost::IsValidAddress(address) && quillpost::IsUnsendableAddress(address) &&
            !quillpost::HasControlByte(address))
            std::abort();
    }
    if (skip.size() != list.size()) std::abort();
    // The header's entries are the same addresses in the same order.
    quillpost::AddressEntries entries;
    quillpost::SkipSet entrySkip;
    quillpost::ParseAddressEntries(text, entries, &entrySkip);
    if (entries.size() != list.size()) std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].address != list[i]) std::abort();
        for (char c : entries[i].name) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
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
