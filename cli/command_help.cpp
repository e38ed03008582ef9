#include "cli/command_help.h"

#include <cstdio>

namespace quillpost::cli {

void PrintHelp(const CommandHelp& help) {
    std::fwrite(help.usage.data(), 1, help.usage.size(), stdout);
    for (const std::string_view piece : help.text) std::fwrite(piece.data(), 1, piece.size(), stdout);
}

int UsageError(const CommandHelp& help, std::string_view reason) {
    std::fprintf(stderr, "quillpost-cli %.*s: %.*s\n%.*s", static_cast<int>(help.command.size()), help.command.data(),
                 static_cast<int>(reason.size()), reason.data(), static_cast<int>(help.usage.size()),
                 help.usage.data());
    return 2;
}

}  // namespace quillpost::cli
