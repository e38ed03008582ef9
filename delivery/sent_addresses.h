#pragma once

#include <string>

#include "mime/skip_set.h"

namespace quillpost {

// Adds every line of the sent-addresses file to the set, unchanged (no
// trimming, no change of case). Lines longer than 1023 bytes count as
// several lines. A file that cannot be opened adds nothing. A file that may not
// be trusted (see CheckFileTrusted) adds nothing either: the result then
// says why and what to do, and is otherwise empty.
std::string LoadSentAddresses(const std::string& path, SkipSet& skipSet);

}  // namespace quillpost
