/*
 * Starts a program by fork and exec with both of its output streams on one pipe, reads that pipe
 * to its end, then collects the exit status.
 */
#include "tests/mime_html/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quillpost::test {

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execv(arguments[0], arguments.data());
        // Reached only when execv fails; 127 is also the shell's status for a command not found.
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and read would never report the
    // end.
    close(pipeEnds[1]);
    char buffer[4096];
    while (true) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace quillpost::test
