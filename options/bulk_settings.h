#pragma once

#include <optional>
#include <string>

#include "mime/bulk_headers.h"
#include "options/server_settings.h"
#include "platform/result.h"

namespace quillpost {

// The bulk-mail headers of the option set. A line of ExtraHeaders without a
// colon gives a header with an empty name, which CheckBulkHeaders refuses.
BulkHeaderOptions BulkHeadersOf(const MailOptions& options);

// Whether the option set's bulk headers, rate and merge can be used; else
// what keeps them from it, for the user.
Result<void> CheckBulkSettings(const MailOptions& options);

}  // namespace quillpost
