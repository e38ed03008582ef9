#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "delivery/command_token_source.h"
#include "platform/command_output.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

TEST(WindowsCommandOutput, RunsTheCommandLineAsTypedAndReportsItsExitStatus) {
    TempDir dir;
    // A program in a folder with a blank, named in quotes and given a quoted
    // argument: the quotes reach the shell as typed.
    std::filesystem::create_directories(dir.Path() / "token tool");
    dir.Write("token tool/print token.cmd", "@echo off\r\necho ya29.%~1\r\nexit /b 0\r\n");
    const std::string program = "\"" + dir.File("token tool/print token.cmd") + "\"";
    struct Case {
        std::string command;
        int exitStatus;
        std::string output;
    };
    const Case cases[] = {
        {"echo ya29.token", 0, "ya29.token\r\n"},
        {program + " \"from-the-tool\"", 0, "ya29.from-the-tool\r\n"},
        {"echo no token>&2& exit 7", 7, ""},
        {"no-such-program-anywhere", 9009, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        const CommandOutput run = RunCommandForOutput(test.command, 1024, 60s, {});
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_FALSE(run.stopped);
        EXPECT_EQ(run.exitStatus, test.exitStatus);
        EXPECT_EQ(run.output, test.output);
    }
    const AccessTokenResult token = CommandTokenSource(program + " tool").Current({});
    ASSERT_TRUE(token) << token.error().text;
    EXPECT_EQ(*token, "ya29.tool");
}

// A command that never ends, in a shell started by the shell: what it writes
// to a file stops growing once the run is over, so the whole tree was ended.
void ExpectTheTreeEnded(const std::filesystem::path& written) {
    std::this_thread::sleep_for(500ms);
    const auto size = std::filesystem::exists(written) ? std::filesystem::file_size(written) : 0;
    std::this_thread::sleep_for(1000ms);
    const auto later = std::filesystem::exists(written) ? std::filesystem::file_size(written) : 0;
    EXPECT_EQ(later, size) << "a process of the command still runs";
}

std::string EndlessWriter(const TempDir& dir, const char* name) {
    return "cmd /d /c \"for /l %i in (1,0,2) do @echo x>>\"" + dir.File(name) + "\"\"";
}

TEST(WindowsCommandOutput, AStopEndsTheCommandWithWhatItStarted) {
    TempDir dir;
    CommandOutput run;
    std::jthread send(
        [&](std::stop_token stop) { run = RunCommandForOutput(EndlessWriter(dir, "stopped.txt"), 1024, 10min, stop); });
    // Until the endless loop is under way.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.Path() / "stopped.txt"); ++i)
        std::this_thread::sleep_for(50ms);
    send.request_stop();
    send.join();
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, -1);
    ExpectTheTreeEnded(dir.Path() / "stopped.txt");

    AccessTokenResult stopped = std::string("not run");
    std::jthread again([&](std::stop_token stop) {
        stopped = CommandTokenSource(EndlessWriter(dir, "again.txt"), 10min).Current(stop);
    });
    std::this_thread::sleep_for(300ms);
    again.request_stop();
    again.join();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text, "the token command was stopped.");
}

TEST(WindowsCommandOutput, ATimeLimitEndsACommandWhoseChildHoldsTheOutput) {
    TempDir dir;
    // The shell ends at once; the loop it left behind keeps the output open.
    const std::string command = "start /b " + EndlessWriter(dir, "left.txt") + " & echo started";
    const CommandOutput run = RunCommandForOutput(command, 1024, 2s, {});
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitStatus, -1);
    EXPECT_EQ(run.output, "started\r\n");
    ExpectTheTreeEnded(dir.Path() / "left.txt");
}

}  // namespace
}  // namespace quillpost::test
