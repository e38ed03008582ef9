#pragma once

#include <string>

#include "mime/skip_set.h"
#include "platform/result.h"

namespace quillpost {

// Adds every line of the sent-addresses file to the set, unchanged (no
// trimming, no change of case). Lines longer than 1023 bytes count as
// several lines. A file that cannot be opened adds nothing. A file that may not
// be trusted (see CheckFileTrusted) adds nothing either, and fails with the
// text that says why and what to do.
Result<void> LoadSentAddresses(const std::string& path, SkipSet& skipSet);

}  // namespace quillpost
