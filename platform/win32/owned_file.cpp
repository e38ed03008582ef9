#include "platform/owned_file.h"

namespace quillpost {

// See the header: other users cannot reach these places on Windows.
std::string UntrustedFileProblem(const File&, const std::string&) { return {}; }

std::string UntrustedFileProblem(const std::string&) { return {}; }

}  // namespace quillpost
