#pragma once

#include <string>

#include "recipients/recipient_entry.h"

namespace quillpost {

// The texts of the composer's To, Cc and Bcc fields.
struct RecipientFieldTexts {
    std::string to;
    std::string cc;
    std::string bcc;

    bool operator==(const RecipientFieldTexts&) const = default;
};

// What to append to each field so that it takes the entries of its list,
// leaving out every address already in any of the three fields or added to
// an earlier one. Each entry added is followed by "; "; the first is preceded
// by "; " when the field ends (blanks aside) with an address and no
// separator. An empty text leaves its field as it is.
RecipientFieldTexts MergeRecipients(const RecipientFieldTexts& fields, const RecipientLists& lists);

}  // namespace quillpost
