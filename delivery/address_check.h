#pragma once

#include <string_view>

namespace quillpost {

// One at sign, and after it at least one dot, neither first nor last nor
// doubled. The part before the at sign is not examined.
bool IsValidAddress(std::string_view address);

}  // namespace quillpost
