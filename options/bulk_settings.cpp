#include "options/bulk_settings.h"

#include <string_view>

#include "delivery/send_rate.h"

namespace quillpost {

BulkHeaderOptions BulkHeadersOf(const MailOptions& options) {
    BulkHeaderOptions bulk;
    bulk.unsubscribeUrl = options.unsubscribeUrl;
    bulk.unsubscribeMailto = options.unsubscribeMailto;
    bulk.listId = options.listId;
    bulk.replyTo = options.replyTo;
    bulk.precedenceBulk = options.precedenceBulk;
    bulk.autoSubmitted = options.autoSubmitted;
    std::string_view lines = options.extraHeaders;
    while (!lines.empty()) {
        const std::size_t end = lines.find_first_of("\r\n");
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::string name, value;
        if (!SplitHeaderText(line, name, value)) value = std::string(line);  // no colon: refused by the check
        bulk.extraHeaders.emplace_back(std::move(name), std::move(value));
    }
    return bulk;
}

Result<void> CheckBulkSettings(const MailOptions& options) {
    const BulkHeaderOptions bulk = BulkHeadersOf(options);
    for (const auto& [name, value] : bulk.extraHeaders)
        if (name.empty()) return Failure<>{"\"" + value + "\" is not a header: write each as Name: value."};
    if (Result<void> checked = CheckBulkHeaders(bulk); !checked) return checked;
    if (!options.mergeRate.empty() && !ParseSendRate(options.mergeRate))
        return Failure<>{"The rate must be a number of messages per minute, hour or day, such as 100/hour."};
    if (options.mergeList.empty() && !BulkHeaderFieldNames(bulk).empty())
        return Failure<>{
            "The unsubscribe link holds merge fields, which only a mail merge fills: choose a merge list."};
    return {};
}

}  // namespace quillpost
