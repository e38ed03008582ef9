#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/merge_fields.h"
#include "platform/result.h"

namespace quillpost {

// The headers that large mailbox providers ask of bulk mail, and headers of
// the user's own. Every field may be empty (and every switch off): then no
// line is written for it.
struct BulkHeaderOptions {
    // Where one click unsubscribes: an http(s) URL, merge fields allowed (their
    // values percent-encoded). With https, List-Unsubscribe-Post says the
    // link works by a POST without a page (RFC 8058).
    std::string unsubscribeUrl;
    // An address that unsubscribes whoever writes to it; merge fields allowed.
    std::string unsubscribeMailto;
    std::string listId;           // "Name <label.example.org>" or the bare label (RFC 2919)
    std::string replyTo;          // an address list, as From is written
    bool precedenceBulk = false;  // Precedence: bulk, so that absence notices stay quiet
    bool autoSubmitted = false;   // Auto-Submitted: auto-generated (RFC 3834)
    std::vector<std::pair<std::string, std::string>> extraHeaders;

    bool operator==(const BulkHeaderOptions&) const = default;
};

// Whether the options can be used; else what is wrong with them, for the user.
Result<void> CheckBulkHeaders(const BulkHeaderOptions& options);

// Splits "Name: value" as given on the command line; false when it has no
// colon. The parts are trimmed; CheckBulkHeaders judges them.
bool SplitHeaderText(std::string_view text, std::string& name, std::string& value);

// The merge fields the options use (unsubscribe URL and address), each once.
std::vector<std::string> BulkHeaderFieldNames(const BulkHeaderOptions& options);

// The header lines for one message, each ended by CR LF, fields filled from
// the lookup. The options must have passed CheckBulkHeaders.
std::string BulkHeaderLines(const BulkHeaderOptions& options, const MergeTemplate::Lookup& lookup);

}  // namespace quillpost
