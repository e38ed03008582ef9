// The send log window as a screen reader reads it: its log and its progress
// bar are named.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "delivery/ui/send_log_window.h"
#include "tests/ui_support/create_email_fixture.h"

namespace quillpost::test {
namespace {

// What read_names.py prints for this process, while the windows keep answering it.
std::vector<std::string> ReadNames() {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string pid = std::to_string(getpid());
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(QUILLPOST_READ_NAMES),
                    const_cast<char*>(pid.c_str()), nullptr};
    pid_t reader = 0;
    const bool spawned = posix_spawn(&reader, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (spawned && std::chrono::steady_clock::now() < end && said.find("done\n") == std::string::npos) {
        PumpEvents();
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    if (spawned) waitpid(reader, nullptr, 0);
    std::vector<std::string> lines;
    std::istringstream stream(said);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

using SendLogForScreenReaders = CreateEmailTest;

TEST_F(SendLogForScreenReaders, TheLogAndTheProgressBarAreNamed) {
    Open();
    SendLogWindow* log = SendLogWindow::Create(composer_);
    log->SetTitle("Information for the reader");
    ShowAndSettle(log);
    const std::vector<std::string> names = ReadNames();
    log->RequestClose();
    PumpEvents();
    const auto has = [&](const std::string& line) {
        for (const std::string& one : names) {
            if (one == line) return true;
        }
        return false;
    };
    std::string all;
    for (const std::string& line : names) all += line + "\n";
    EXPECT_TRUE(has("text|Session log")) << all;
    EXPECT_TRUE(has("progress bar|Progress")) << all;
}

}  // namespace
}  // namespace quillpost::test
