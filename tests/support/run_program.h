#pragma once

#include <string>
#include <vector>

namespace quillpost::test {

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // standard output, with standard error unless kept apart
    std::string errors;  // standard error when kept apart
};

struct RunOptions {
    std::string folder;           // the program's working folder; empty: ours
    bool separateErrors = false;  // standard error into errors rather than output
};

// Runs a program (argv[0] is its path) without a shell and waits for it. Its
// standard input is empty; on Windows, the CRLF line ends of its output come
// back as LF.
ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs a program on a terminal of its own (a pseudo-terminal) and returns what
// it showed there; exitCode -1 when the system has no such terminals.
ProgramResult RunOnTerminal(const std::vector<std::string>& argv);

}  // namespace quillpost::test
