#include "platform/owned_file.h"

namespace quillpost {

// See the header: other users cannot reach these places on Windows.
Result<void> CheckFileTrusted(const File&, const std::string&) { return {}; }

Result<void> CheckFileTrusted(const std::string&) { return {}; }

}  // namespace quillpost
