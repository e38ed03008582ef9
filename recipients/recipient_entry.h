#pragma once

#include <string>
#include <vector>

namespace quillpost {

// One recipient found in a file or an address book.
struct RecipientEntry {
    std::string name;     // display name; may be empty
    std::string address;  // from a file trimmed and lower-cased; from an address book as given

    bool operator==(const RecipientEntry&) const = default;
};

// What a recipient tool hands to the composer: entries for its To, Cc and
// Bcc fields, each list in order.
struct RecipientLists {
    std::vector<RecipientEntry> to;
    std::vector<RecipientEntry> cc;
    std::vector<RecipientEntry> bcc;
};

// "name <address>", or the address alone when the name is empty.
std::string DisplayText(const RecipientEntry& entry);

}  // namespace quillpost
