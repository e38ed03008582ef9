#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mime/skip_set.h"

namespace quillpost {

// The addresses never to send to (unsubscribed, bounced): a file of one
// lower-case address per line, as the sent-addresses file is, so that a send
// reads it into its skip set the same way (LoadSentAddresses).
struct SuppressionAddResult {
    std::size_t added = 0;
    std::size_t alreadyListed = 0;
    std::vector<std::string> invalid;  // entries that are no address, as given
    std::string error;                 // the list could not be read or written; nothing added
};

// Appends the addresses that are valid and not listed yet, trimmed and
// lower-cased, each once; the file is made when missing.
SuppressionAddResult AddToSuppressionList(const std::string& listPath, const std::vector<std::string>& addresses);

// Reads each suppression list into the skip set. A list that is missing,
// unreadable or not to be trusted stops everything: a send without it would
// reach people who asked not to be written to. The text says why; empty when
// every list was read.
std::string LoadSuppressionLists(const std::vector<std::string>& paths, SkipSet& skipSet);

}  // namespace quillpost
