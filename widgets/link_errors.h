#pragma once

#include <string>

namespace quillpost {

// The message of a link that could not be opened: the heading, a blank line
// and the text for the shell's result code (ShellResult).
std::string HyperlinkErrorMessage(int result);

}  // namespace quillpost
