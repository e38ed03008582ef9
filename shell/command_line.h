#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// Windows command lines, built as text so that their rules hold on every system.

// The argument quoted so that a program's start-up code reads it back as one
// argument, whatever blanks, quotes and backslashes it holds.
std::string QuotedCommandArgument(std::string_view argument);

// The parameters that make explorer.exe open the path's folder with the file
// selected: /select,"path". Nothing for a path that could not stay one
// argument there (empty, or holding a quote or a control character, which no
// Windows file name holds).
std::optional<std::string> ExplorerSelectParameters(std::string_view path);

// A web page program's open command (as the registry holds it) made to open
// the target: the command up to its "%1" placeholder (up to the placeholder's
// opening quote when it is quoted; the whole command without one), a blank
// and the target as one argument.
std::string OpenCommandWithTarget(std::string_view command, std::string_view target);

}  // namespace quillpost
