#include "platform/command_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;
// How often a wait looks at the stop request.
constexpr std::chrono::milliseconds kStopCheck{50};

int WaitMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kStopCheck).count());
}

}  // namespace

CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit, std::chrono::milliseconds timeout,
                                  std::stop_token stop) {
    CommandOutput result;
    int pipeEnds[2];
    // O_CLOEXEC: the pipe is not inherited by other programs started meanwhile.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawnattr_init(&attributes);
    // A group of its own, so that ending it also ends what it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* arguments[] = {shell, dashC, const_cast<char*>(command.c_str()), nullptr};
    const int spawned = posix_spawn(&child, shell, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return result;
    }
    result.started = true;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool open = true;
    int status = 0;
    bool reaped = false;
    for (;;) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        if (open) {
            pollfd readable{pipeEnds[0], POLLIN, 0};
            const int ready = poll(&readable, 1, WaitMs(deadline));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0) {
                const std::size_t kept = std::min(static_cast<std::size_t>(got), limit - result.output.size());
                result.output.append(buffer, kept);
            } else if (got == 0 || errno != EINTR) {
                open = false;
            }
            continue;
        }
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            reaped = done == child;
            break;
        }
        poll(nullptr, 0, WaitMs(deadline));
    }
    close(pipeEnds[0]);
    if (!reaped) {
        kill(-child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

}  // namespace quillpost
