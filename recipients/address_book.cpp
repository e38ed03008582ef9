/*
 * Turns contacts into sorted address book rows, filters them by search text, and picks out the
 * recipients to hand over. Letter case is ignored by comparing lowered ASCII copies, while the
 * entries keep their own spelling.
 */
#include "recipients/address_book.h"

#include <algorithm>

#include "platform/text.h"

namespace quillpost {
namespace {

bool Contains(std::string_view text, std::string_view search) {
    if (search.size() > text.size()) return false;
    return std::search(text.begin(), text.end(), search.begin(), search.end(),
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

std::vector<RecipientEntry> Kept(const std::vector<RecipientEntry>& entries) {
    std::vector<RecipientEntry> kept;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                 [](const RecipientEntry& entry) { return HasAddressAtSign(entry.address); });
    return kept;
}

}  // namespace

std::vector<RecipientEntry> AddressBookEntries(const std::vector<VCardContact>& contacts) {
    struct Keyed {
        std::string key;
        RecipientEntry entry;
    };
    std::vector<Keyed> keyed;
    for (const VCardContact& contact : contacts) {
        for (const std::string& address : contact.addresses) {
            // The \x01 sorts before any printable character, so the addresses of "Ann" come before
            // those of "Ann Lee". A contact without a name is sorted by its address among the
            // names.
            keyed.push_back({LowerAscii(contact.name.empty() ? address : contact.name + '\x01' + address),
                             RecipientEntry{contact.name, address}});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<RecipientEntry> entries;
    entries.reserve(keyed.size());
    for (Keyed& row : keyed) entries.push_back(std::move(row.entry));
    return entries;
}

bool MatchesSearch(const RecipientEntry& entry, std::string_view search) {
    // Empty search is tested first because Contains finds nothing in an empty text.
    return search.empty() || Contains(entry.name, search) || Contains(entry.address, search);
}

bool HasAddressAtSign(std::string_view address) {
    // The search starts at index 1: "a@b" and "@a@b" pass, "@b" does not.
    return address.size() > 1 && address.find('@', 1) != std::string_view::npos;
}

RecipientLists PickedRecipients(const RecipientLists& wells) {
    return RecipientLists{Kept(wells.to), Kept(wells.cc), Kept(wells.bcc)};
}

}  // namespace quillpost
