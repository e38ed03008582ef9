#pragma once

#include <string_view>

namespace quillpost {

// The text without spaces, tabs, CRs and LFs at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace quillpost
