#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mime/skip_set.h"
#include "platform/result.h"

namespace quillpost {

// The addresses never to send to (unsubscribed, bounced): a file of one
// lower-case address per line, as the sent-addresses file is, so that a send
// reads it into its skip set the same way (LoadSentAddresses).
struct SuppressionAddition {
    std::size_t added = 0;
    std::size_t alreadyListed = 0;
    std::vector<std::string> invalid;  // entries that are no address, as given
};

// Appends the addresses that are valid and not listed yet, trimmed and
// lower-cased, each once; the file is made when missing. The failure (the
// list could not be read or written) adds nothing.
Result<SuppressionAddition> AddToSuppressionList(const std::string& listPath,
                                                 const std::vector<std::string>& addresses);

// Reads each suppression list into the skip set. A list that is missing,
// unreadable or not to be trusted stops everything: a send without it would
// reach people who asked not to be written to. The failure says why.
Result<void> LoadSuppressionLists(const std::vector<std::string>& paths, SkipSet& skipSet);

}  // namespace quillpost
