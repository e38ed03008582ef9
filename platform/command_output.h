#pragma once

#include <cstddef>
#include <string>

namespace quillpost {

// What a command run through the system's shell wrote to its standard output.
struct CommandOutput {
    bool started = false;  // the shell could be started at all
    int exitStatus = -1;   // 0 for success; -1 when it ended by a signal
    std::string output;    // at most the limit; the rest is read and dropped
};

// Runs the user's own command line (sh -c on POSIX, cmd /c on Windows), its
// standard error left on ours, and waits for it to end.
CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit);

}  // namespace quillpost
