#include "platform/command_output.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

namespace quillpost {

CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit) {
    CommandOutput result;
    // "e": the pipe is not inherited by other programs started meanwhile.
    FILE* pipe = popen(command.c_str(), "re");
    if (!pipe) return result;
    result.started = true;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        if (result.output.size() < limit) result.output.append(buffer, std::min(got, limit - result.output.size()));
    }
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

}  // namespace quillpost
