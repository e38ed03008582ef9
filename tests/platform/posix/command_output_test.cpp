#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "delivery/command_token_source.h"
#include "platform/command_output.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

TEST(CommandOutput, AHangingOrFloodingCommandIsEndedWithWhatItStarted) {
    struct Case {
        const char* command;
        bool timedOut;
        int exitStatus;
        std::string output;
    };
    const Case cases[] = {
        {"printf 'tok\\n'; exit 4", false, 4, "tok\n"},
        {"sleep 600", true, -1, ""},
        // Prints without end: held to the limit, then ended by the time limit.
        {"yes", true, -1, "y\ny\ny\ny\n"},
        // A child left in the background still holds the pipe.
        {"sleep 600 & echo started", true, -1, "started\n"},
        // Closes its output but goes on running.
        {"exec >&-; sleep 600", true, -1, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        const CommandOutput run = RunCommandForOutput(test.command, 8, 300ms, {});
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.timedOut, test.timedOut);
        EXPECT_FALSE(run.stopped);
        EXPECT_EQ(run.exitStatus, test.exitStatus);
        EXPECT_EQ(run.output, test.output);
    }
}

TEST(CommandOutput, TheTokenSourceSaysWhyTheCommandWasEnded) {
    AccessTokenResult stopped = std::string("not run");
    std::jthread send(
        [&stopped](std::stop_token stop) { stopped = CommandTokenSource("sleep 600", 10min).Current(stop); });
    std::this_thread::sleep_for(200ms);
    send.request_stop();
    send.join();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text, "the token command was stopped.");

    const AccessTokenResult late = CommandTokenSource("sleep 600; echo tok", 2s).Current({});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().text, "the token command did not finish within 2 seconds.");
}

}  // namespace
}  // namespace quillpost::test
