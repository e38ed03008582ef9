#include "delivery/suppression_list.h"

#include "delivery/sent_addresses.h"
#include "delivery/sent_addresses_writer.h"
#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"
#include "platform/text.h"

namespace quillpost {

SuppressionAddResult AddToSuppressionList(const std::string& listPath, const std::vector<std::string>& addresses) {
    SuppressionAddResult result;
    SkipSet listed;
    if (std::string problem = LoadSentAddresses(listPath, listed); !problem.empty()) {
        result.error = std::move(problem);
        return result;
    }
    AddressList fresh;
    for (const std::string& given : addresses) {
        std::string address(TrimFieldWhiteSpace(given));
        ToLowerAscii(address);
        if (!IsValidAddress(address) || IsUnsendableAddress(address)) {
            result.invalid.push_back(given);
            continue;
        }
        if (!listed.Insert(address)) {
            ++result.alreadyListed;
            continue;
        }
        fresh.push_back(std::move(address));
    }
    if (!fresh.empty() && !AppendSentAddresses(listPath, fresh)) {
        result.error = "Failed to write the suppression list \"" + listPath + "\".";
        return result;
    }
    result.added = fresh.size();
    return result;
}

}  // namespace quillpost
