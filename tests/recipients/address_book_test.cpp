// The address book's rows and what it hands to the merge.
#include <gtest/gtest.h>

#include "recipients/address_book.h"
#include "recipients/merge_recipients.h"

namespace quillpost::test {
namespace {

TEST(AddressBookEntries, OneRowPerAddressSortedByNameOrAddress) {
    const std::vector<VCardContact> contacts = {
        {"zoe", {"zoe@example.se"}},
        {"", {"Bare@Example.org"}},
        {"Ann", {"ann.work@club.example", "ann@example.org"}},
        {"Nobody", {}},
        {"ann", {"second.ann@example.org"}},
    };
    EXPECT_EQ(AddressBookEntries(contacts), (std::vector<RecipientEntry>{{"Ann", "ann.work@club.example"},
                                                                         {"Ann", "ann@example.org"},
                                                                         {"ann", "second.ann@example.org"},
                                                                         {"", "Bare@Example.org"},
                                                                         {"zoe", "zoe@example.se"}}));
}

TEST(AddressBookSearch, MatchesNameOrAddressWhateverTheCase) {
    const RecipientEntry entry{"Jürgen Müller", "Juergen@Example.de"};
    for (const char* match : {"", "jürgen", "müller", "JUERGEN@EX", "e.de"}) {
        EXPECT_TRUE(MatchesSearch(entry, match)) << match;
    }
    for (const char* miss : {"jurgen", "example.com", "Müller and"}) EXPECT_FALSE(MatchesSearch(entry, miss)) << miss;
}

// What the composer receives: the wells in order, without the entries whose
// address has no at sign after its first character; a contact without a
// name becomes the bare address.
TEST(AddressBookPick, DropsAddressesWithoutAnAtSignAfterTheFirstCharacter) {
    const RecipientLists wells{{{"Ann", "Ann@Example.org"}, {"Lead", "@example.org"}, {"", "bob@example.net"}},
                               {{"Fax", "+44 20 7946 0000"}, {"", "a@"}},
                               {{"Cy", "cy@example.com"}, {"", ""}, {"At", "@"}}};
    const RecipientLists picked = PickedRecipients(wells);
    EXPECT_EQ(picked.to, (std::vector<RecipientEntry>{{"Ann", "Ann@Example.org"}, {"", "bob@example.net"}}));
    EXPECT_EQ(picked.cc, (std::vector<RecipientEntry>{{"", "a@"}}));
    EXPECT_EQ(picked.bcc, (std::vector<RecipientEntry>{{"Cy", "cy@example.com"}}));

    const RecipientFieldTexts merged = MergeRecipients({"", "ann@example.org", ""}, picked);
    EXPECT_EQ(merged.to, "bob@example.net; ");
    EXPECT_EQ(merged.bcc, "Cy <cy@example.com>; ");
}

}  // namespace
}  // namespace quillpost::test
