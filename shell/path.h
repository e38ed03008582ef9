#pragma once

#include <optional>
#include <string>

namespace quillpost {

// The folder of the running program's file, ending with "/".
std::optional<std::string> ProgramFolder();

}  // namespace quillpost
