#include "delivery/command_token_source.h"

#include "platform/command_output.h"
#include "platform/text.h"

namespace quillpost {

AccessTokenResult CommandTokenSource::Current(std::stop_token stop) {
    constexpr std::size_t kTokenLimit = 64 * 1024;
    const CommandOutput run = RunCommandForOutput(command_, kTokenLimit, timeout_, stop);
    AccessTokenResult result;
    // The output is never quoted in a message: it may hold the token.
    if (!run.started) {
        result.failure = "the token command could not be started.";
    } else if (run.stopped) {
        result.failure = "the token command was stopped.";
    } else if (run.timedOut) {
        result.failure = "the token command did not finish within " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout_).count()) +
                         " seconds.";
    } else if (run.exitStatus != 0) {
        result.failure = "the token command failed (exit status " + std::to_string(run.exitStatus) + ").";
    } else {
        std::string_view first = run.output;
        first = first.substr(0, first.find('\n'));
        first = TrimBlanks(first);
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        bool printable = !first.empty();
        for (unsigned char c : first) printable = printable && c > 0x20 && c < 0x7F;
        if (printable) {
            result.token = std::string(first);
        } else {
            result.failure = first.empty() ? "the token command printed no token."
                                           : "the token command printed something that is no access token.";
        }
    }
    return result;
}

}  // namespace quillpost
