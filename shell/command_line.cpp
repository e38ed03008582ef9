#include "shell/command_line.h"

namespace quillpost {

// Backslashes count only before a quote: there each is doubled, and the quote
// gets one of its own.
std::string QuotedCommandArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::optional<std::string> ExplorerSelectParameters(std::string_view path) {
    // A trailing separator would put a backslash before the closing quote.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    if (path.empty() || path.back() == '\\') return std::nullopt;
    for (const char c : path) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    return "/select,\"" + std::string(path) + "\"";
}

std::string OpenCommandWithTarget(std::string_view command, std::string_view target) {
    std::string_view kept = command;
    if (const auto quoted = command.find("\"%1\""); quoted != std::string_view::npos) {
        kept = command.substr(0, quoted);
    } else if (const auto bare = command.find("%1"); bare != std::string_view::npos) {
        kept = command.substr(0, bare);
    }
    return std::string(kept) + " " + QuotedCommandArgument(target);
}

}  // namespace quillpost
