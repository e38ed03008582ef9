#pragma once

#include <string>
#include <vector>

namespace quillpost::test {

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a program (argv[0] is its path) without a shell and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv);

}  // namespace quillpost::test
