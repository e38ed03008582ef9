#include "delivery/command_token_source.h"

#include "platform/command_output.h"
#include "platform/text.h"

namespace quillpost {

AccessTokenResult CommandTokenSource::Current(std::stop_token stop) {
    constexpr std::size_t kTokenLimit = 64 * 1024;
    const CommandOutput run = RunCommandForOutput(command_, kTokenLimit, timeout_, stop);
    // The output is never quoted in a message: it may hold the token.
    if (!run.started) return Failure<>{"the token command could not be started."};
    if (run.stopped) return Failure<>{"the token command was stopped."};
    if (run.timedOut) {
        return Failure<>{"the token command did not finish within " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout_).count()) +
                         " seconds."};
    }
    if (run.exitStatus != 0)
        return Failure<>{"the token command failed (exit status " + std::to_string(run.exitStatus) + ")."};
    std::string_view first = run.output;
    first = first.substr(0, first.find('\n'));
    first = TrimBlanks(first);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    bool printable = !first.empty();
    for (unsigned char c : first) printable = printable && c > 0x20 && c < 0x7F;
    if (!printable) {
        return Failure<>{first.empty() ? "the token command printed no token."
                                       : "the token command printed something that is no access token."};
    }
    return std::string(first);
}

}  // namespace quillpost
