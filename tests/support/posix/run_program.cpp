/*
 * Starts a program with fork and exec, collects what it writes until the output ends, then reaps
 * it for its exit code. RunProgram connects the child to one or two pipes, RunOnTerminal to a
 * pseudo-terminal. When no child could be started, both return the result with its initial
 * exitCode.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quillpost::test {

ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramResult result;
    int outPipe[2];
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the program; the copies that dup2 makes in
    // the child stay open across exec.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (options.separateErrors && pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    std::vector<char*> arguments;
    // The pointers refer to the strings in argv, which outlive the call; execv does not modify
    // them.
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(options.separateErrors ? errPipe[1] : outPipe[1], STDERR_FILENO);
        // _exit leaves without running the exit handlers or flushing the stream buffers copied
        // from the test process. A folder that cannot be entered gives 127, as does a program that
        // cannot be started.
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    // The parent must give up its write ends, or read would not report the end of output after the
    // child exits.
    close(outPipe[1]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        if (errPipe[0] >= 0) close(errPipe[0]);
        return result;
    }
    // Both pipes are read as they fill, so that neither can block the program.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* into[2] = {&result.output, &result.errors};
    // Counts the pipes still being read. Without a separate error pipe, the second entry has
    // descriptor -1, which poll ignores.
    int open = errPipe[0] >= 0 ? 2 : 1;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Not only POLLIN counts: a hang-up also sets revents, and the read that follows then
            // returns 0 and closes the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code, so -1 stays.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

ProgramResult RunOnTerminal(const std::vector<std::string>& argv) {
    ProgramResult result;
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return result;
    if (child == 0) {
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    char buffer[1024];
    // A pty reports EIO once the child has gone.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace quillpost::test
