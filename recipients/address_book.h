#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "recipients/recipient_entry.h"
#include "recipients/vcard_reader.h"

namespace quillpost {

// The address book's rows: one entry for each address of each contact, the
// name as the card gives it, the address in its own letter case; sorted by
// name (then address) without regard to ASCII letter case, file order kept
// among equals.
std::vector<RecipientEntry> AddressBookEntries(const std::vector<VCardContact>& contacts);

// True when the entry's name or address holds the search text, ASCII letter
// case aside; an empty search matches every entry.
bool MatchesSearch(const RecipientEntry& entry, std::string_view search);

// True when the address holds an at sign at any position but the first: the
// entries the address book hands over.
bool HasAddressAtSign(std::string_view address);

// The wells' entries as the composer's merge takes them: in well order, with
// every entry whose address fails HasAddressAtSign dropped without a word.
RecipientLists PickedRecipients(const RecipientLists& wells);

}  // namespace quillpost
