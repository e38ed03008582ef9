#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillpost::cli {

// A command's words about itself, declared once: the usage lines that its
// --help and every usage error print, and the rest of its --help in pieces
// (the option groups that commands share among them). The manual pages are
// checked against this --help.
struct CommandHelp {
    std::string_view command;  // as typed after quillpost-cli
    std::string_view usage;
    std::vector<std::string_view> text;
};

// The usage lines and the text, on standard output.
void PrintHelp(const CommandHelp& help);
// "quillpost-cli COMMAND: reason" and the usage lines on standard error; the
// exit status of a usage error.
int UsageError(const CommandHelp& help, std::string_view reason);

}  // namespace quillpost::cli
