#include "platform/command_output.h"

#include <algorithm>
#include <cstdio>

namespace quillpost {

// The time limit and stop request are not applied here yet: _popen gives no handle to end the command by.
CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit, std::chrono::milliseconds,
                                  std::stop_token) {
    CommandOutput result;
    FILE* pipe = _popen(command.c_str(), "rb");
    if (!pipe) return result;
    result.started = true;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        if (result.output.size() < limit) result.output.append(buffer, std::min(got, limit - result.output.size()));
    }
    result.exitStatus = _pclose(pipe);
    return result;
}

}  // namespace quillpost
