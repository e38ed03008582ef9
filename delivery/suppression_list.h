#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace quillpost
