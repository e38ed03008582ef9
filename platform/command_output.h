#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

namespace quillpost {

// What a command run through the system's shell wrote to its standard output.
struct CommandOutput {
    bool started = false;   // the shell could be started at all
    bool timedOut = false;  // it ran past the time limit and was ended
    bool stopped = false;   // a stop request ended it
    int exitStatus = -1;    // 0 for success; -1 when it ended by a signal or was ended
    std::string output;     // at most the limit; the rest is read and dropped
};

// Runs the user's own command line as typed at the shell's prompt (sh -c on
// POSIX, cmd /d /s /c on Windows), its standard input and error left on ours,
// and waits for it to end, at most for the time limit or until a stop request;
// then it is ended with whatever it started (its process group, its job).
CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit, std::chrono::milliseconds timeout,
                                  std::stop_token stop);

}  // namespace quillpost
