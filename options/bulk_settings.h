#pragma once

#include <optional>
#include <string>

#include "mime/bulk_headers.h"
#include "options/server_settings.h"

namespace quillpost {

// The bulk-mail headers of the option set. A line of ExtraHeaders without a
// colon gives a header with an empty name, which CheckBulkHeaders refuses.
BulkHeaderOptions BulkHeadersOf(const MailOptions& options);

// What keeps the option set's bulk headers, rate and merge from being used,
// for the user; nothing when they can be.
std::optional<std::string> CheckBulkSettings(const MailOptions& options);

}  // namespace quillpost
