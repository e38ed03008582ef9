#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "delivery/session_stop.h"
#include "delivery/socket_io.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedReply;
using Script = ScriptedSmtpServer::Script;

std::vector<std::string> SentLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::map<std::string, int> Deliveries(const std::vector<ScriptedConnection>& connections) {
    std::map<std::string, int> times;
    for (const ScriptedConnection& connection : connections)
        for (const auto& transaction : connection.deliveredTo)
            for (const std::string& address : transaction) ++times[address];
    return times;
}

// The process's resident memory and its high-water mark, in kB; 0 where the system does not tell.
struct Memory {
    long rss = 0;
    long peak = 0;
};
Memory ProcessMemory() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) memory.rss = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) memory.peak = std::stol(line.substr(6));
    }
    return memory;
}

class SessionFaults : public ::testing::Test {
protected:
    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", "Subject: faults\r\n\r\nbody\r\n");
};

// Stops the session from inside its report of the line, as a cancel landing right then would.
class StopOnLine final : public SessionReceiver {
public:
    explicit StopOnLine(std::string line) : line_(std::move(line)) {}
    void Arm(std::stop_source source) {
        std::lock_guard lock(mutex_);
        source_ = source;
        armed_.notify_all();
    }
    void LogLine(LogSide side, std::string text) override {
        std::unique_lock lock(mutex_);
        if (FormatLogLine(side, text) != line_) return;
        armed_.wait_for(lock, 5s, [&] { return source_.stop_possible(); });
        source_.request_stop();
    }
    void Finished(const SendSummary&) override { ++finished_; }
    int Finished() const { return finished_; }

private:
    std::mutex mutex_;
    std::condition_variable armed_;
    std::string line_;
    std::stop_source source_{std::nostopstate};
    std::atomic<int> finished_{0};
};

TEST_F(SessionFaults, StopRightAfterThe250RecordsTheBatchAndNothingMore) {
    ScriptedSmtpServer server({});
    auto receiver = std::make_shared<StopOnLine>(">>> 250 2.0.0 Ok: queued");
    SendJob job = MakeJob(server.Port(), NumberedRecipients(120), message_);
    job.sentFilePath = dir_.File("SentEmails.txt");
    job.notifyReceiver = receiver;
    {
        std::jthread worker = StartSendSession(std::move(job), false);
        receiver->Arm(worker.get_stop_source());
        worker.join();
    }
    EXPECT_EQ(SentLines(dir_.File("SentEmails.txt")), NumberedRecipients(95));
    EXPECT_EQ(receiver->Finished(), 0);
    EXPECT_EQ(server.Connections().size(), 1u) << "no further batch after the stop";
}

struct StageCase {
    const char* name;
    std::function<void(Script&, std::function<bool(int)> failsOn)> script;
    bool login = false;
};

TEST_F(SessionFaults, TemporaryFailuresAtEachStageAreRetriedThenDeliveredOrReported) {
    auto on = [](std::string verb, Reply reply) {
        return [verb, reply](Script& s, std::function<bool(int)> failsOn) {
            s.onCommand = [=](const ScriptedCommand& c) -> std::optional<Reply> {
                if (c.verb == verb && failsOn(c.connection) && (verb != "RCPT" || c.rcptIndex == 3)) return reply;
                return std::nullopt;
            };
        };
    };
    auto greeting = [](Reply reply) {
        return [reply](Script& s, std::function<bool(int)> failsOn) {
            s.onConnect = [=](int connection) -> std::optional<Reply> {
                if (failsOn(connection)) return reply;
                return std::nullopt;
            };
        };
    };
    const StageCase cases[] = {
        {"421 greeting", greeting(Reply::CloseAfter("421 4.7.0 Too many connections\r\n"))},
        {"451 greeting", greeting(Reply::Line("451 4.3.2 System not accepting network messages"))},
        {"closed at once", greeting(Reply::CloseAfter(""))},
        {"421 to EHLO", on("EHLO", Reply::CloseAfter("421 4.3.2 Shutting down\r\n"))},
        {"454 to the login", on("AUTH-PASS", Reply::Line("454 4.7.0 Temporary authentication failure")), true},
        {"451 to MAIL", on("MAIL", Reply::Line("451 4.3.0 Try again later"))},
        {"421 to MAIL", on("MAIL", Reply::CloseAfter("421 4.4.2 Timeout\r\n"))},
        {"421 in the middle of the recipients", on("RCPT", Reply::CloseAfter("421 4.7.0 Rate limited\r\n"))},
        {"451 to DATA", on("DATA", Reply::Line("451 4.3.0 Milter unavailable"))},
        {"451 to the final dot", on(".", Reply::Line("451 4.3.0 Queue file write error"))},
        {"421 to the final dot", on(".", Reply::CloseAfter("421 4.3.0 Bye\r\n"))},
        {"dropped during the body", on("DATA", Reply::CloseAfter("354 go ahead\r\n"))},
    };
    for (const StageCase& test : cases) {
        for (bool recovers : {true, false}) {
            SCOPED_TRACE(std::string(test.name) + (recovers ? ", then accepted" : ", every time"));
            TempDir caseDir;
            Script script;
            test.script(script, [recovers](int connection) { return !recovers || connection == 0; });
            ScriptedSmtpServer server(script);
            SendJob job = MakeJob(server.Port(), NumberedRecipients(10), message_);
            job.sentFilePath = caseDir.File("SentEmails.txt");
            job.timing.retryWaits = {20ms, 40ms};
            if (test.login) {
                job.srvReqAuth = 1;
                job.authName = "user";
                job.authPass = "secret";
            }

            SessionResult result = RunSession(job);
            ASSERT_TRUE(result.summary);
            const SendSummary& summary = *result.summary;
            EXPECT_TRUE(result.HasContaining("--- A temporary failure: ")) << ::testing::PrintToString(result.lines);
            EXPECT_TRUE(result.HasContaining("Trying again in 20 ms (retry 1 of 2)."));
            if (recovers) {
                EXPECT_EQ(result.outcome, 1) << summary.failure;
                EXPECT_EQ(summary.retries.size(), 1u);
                EXPECT_EQ(server.Connections().size(), 2u);
                EXPECT_EQ(SentLines(job.sentFilePath), NumberedRecipients(10));
            } else {
                EXPECT_EQ(result.outcome, 0);
                EXPECT_EQ(summary.retries.size(), 2u);
                EXPECT_EQ(server.Connections().size(), 3u);
                EXPECT_EQ(summary.failure.rfind("The send stopped after 2 retries: ", 0), 0u) << summary.failure;
                EXPECT_EQ(summary.notAttempted, 10u);
                EXPECT_FALSE(std::filesystem::exists(job.sentFilePath));
            }
        }
    }
}

TEST_F(SessionFaults, PermanentFailuresAreNeverRetried) {
    Script script;
    script.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
        if (c.verb == "MAIL") return Reply::Line("550 5.7.1 Sender rejected");
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    SendJob job = MakeJob(server.Port(), NumberedRecipients(3), message_);
    job.timing.retryWaits = {10ms, 10ms};
    SessionResult result = RunSession(job);
    EXPECT_EQ(server.Connections().size(), 1u);
    EXPECT_EQ(result.summary->failure, "MAIL FROM failed: 550 5.7.1 Sender rejected");
    EXPECT_TRUE(result.summary->retries.empty());
}

TEST_F(SessionFaults, RecipientLimitsDeliverEveryAddress) {
    for (int limit : {1, 5, 10, 11, 50}) {
        for (bool pipelining : {false, true}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (pipelining ? ", pipelined" : ""));
            TempDir caseDir;
            Script script;
            if (pipelining) script.ehloKeywords.push_back("PIPELINING");
            script.onCommand = [limit](const ScriptedCommand& c) -> std::optional<Reply> {
                if (c.verb == "RCPT" && c.rcptInTransaction >= limit)
                    return Reply::Line("452 4.5.3 Error: too many recipients");
                return std::nullopt;
            };
            ScriptedSmtpServer server(script);
            const int recipients = limit * 2 + 3;
            SendJob job = MakeJob(server.Port(), NumberedRecipients(recipients), message_);
            job.sentFilePath = caseDir.File("SentEmails.txt");

            SessionResult result = RunSession(job);
            EXPECT_EQ(result.outcome, 1) << result.summary->failure;
            const auto deliveries = Deliveries(server.Connections());
            EXPECT_EQ(deliveries.size(), static_cast<std::size_t>(recipients));
            for (const auto& [address, times] : deliveries) EXPECT_EQ(times, 1) << address;
            EXPECT_EQ(SentLines(job.sentFilePath), NumberedRecipients(recipients));
            EXPECT_EQ(result.summary->messages, static_cast<std::size_t>((recipients + limit - 1) / limit));
        }
    }
}

TEST_F(SessionFaults, A421InTheMiddleEndsTheSessionAtOnce) {
    Script script;
    script.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
        if (c.verb == "RCPT" && c.connection == 0 && c.rcptIndex == 2) return Reply::Line("421 4.7.0 Closing");
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    SendJob job = MakeJob(server.Port(), NumberedRecipients(5), message_);
    job.timing.retryWaits = {10ms};
    SessionResult result = RunSession(job);
    EXPECT_EQ(result.outcome, 1);
    ASSERT_TRUE(server.WaitFor([](const auto& c) { return c.size() == 2 && c[1].ended; }, 2000ms));
    const auto connections = server.Connections();
    // Nothing more on the connection that said 421: no RCPT, DATA or QUIT.
    EXPECT_EQ(connections[0].lines.back(), "RCPT TO: <r3@example.test>");
    EXPECT_FALSE(connections[0].finalDotSeen);
    EXPECT_EQ(connections[1].deliveredTo, std::vector<std::vector<std::string>>{NumberedRecipients(5)});
}

TEST_F(SessionFaults, EndlessAndDrippingRepliesEndWithinTheTimeoutMemoryFlat) {
    struct Case {
        const char* name;
        std::function<void(Script&)> script;
        std::string note;  // the start of the log's last line
    };
    const std::string lineOfX = std::string(1000, 'x') + "\r\n";
    const Case cases[] = {
        {"endless greeting",
         [&](Script& s) {
             s.greeting = {"", Reply::Then::Continue, 0ms, 0ms, "220-" + lineOfX};
         },
         "--- The server sent a reply of more than 100 lines"},
        {"endless EHLO reply",
         [&](Script& s) {
             s.onCommand = [&](const ScriptedCommand& c) -> std::optional<Reply> {
                 if (c.verb == "EHLO") return Reply{"", Reply::Then::Continue, 0ms, 0ms, "250-" + lineOfX};
                 return std::nullopt;
             };
         },
         "--- The server sent a reply of more than 100 lines"},
        {"one endless line",
         [](Script& s) {
             s.greeting = {"220 ", Reply::Then::Continue, 0ms, 0ms, "yyyyyyyy"};
         },
         "--- The server sent a reply line longer than 2048 bytes"},
        {"greeting dripped a byte at a time",
         [](Script& s) {
             s.greeting = {"220 slowly, very slowly\r\n", Reply::Then::Continue, 0ms, 100ms, ""};
         },
         "--- Time out."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script script;
        test.script(script);
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
        job.timing.replyTimeout = 1000ms;

        const Memory before = ProcessMemory();
        SessionResult result = RunSession(job);
        const Memory after = ProcessMemory();
        EXPECT_EQ(result.outcome, 0);
        EXPECT_LT(result.elapsed, 3000ms);
        ASSERT_FALSE(result.lines.empty());
        EXPECT_EQ(result.lines.back().rfind(test.note, 0), 0u) << result.lines.back();
        if (after.peak > 0) {
            EXPECT_LT(after.peak, std::max(before.peak, before.rss + 64 * 1024)) << "kB";
        }
    }
}

TEST_F(SessionFaults, ConnectToAFullBacklogIsBounded) {
    LoopbackListener listener(0);  // never accepts: the queue fills
    std::stop_source source;
    SessionStop stop(source.get_token());
    std::vector<Socket> waiting;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        Result<Socket, ConnectFailure> filler = ConnectTcp("127.0.0.1", listener.Port(), 300ms, stop);
        if (filler) waiting.push_back(std::move(*filler));
        full = !filler;
    }
    if (!full) GTEST_SKIP() << "the system queues every connection";

    SendJob job = MakeJob(listener.Port(), {"one@example.test"}, message_);
    job.timing.connectTimeout = 300ms;
    SessionResult result = RunSession(job);
    EXPECT_EQ(result.outcome, 0);
    EXPECT_LT(result.elapsed, 3000ms);
    EXPECT_TRUE(result.Has("<<< Failure"));
    EXPECT_TRUE(result.Has("--- Could not connect: no answer within 300 ms.") ||
                result.Has("--- Could not connect: the connection was refused."))
        << ::testing::PrintToString(result.lines);
}

TEST_F(SessionFaults, NameThatDoesNotResolveIsSaidSoAndNotRetried) {
    SendJob job = MakeJob(25, {"one@example.test"}, message_);
    job.smtpServer = "mail.nowhere.test";
    job.resolveHost = [](const std::string&) -> std::optional<std::uint32_t> { return std::nullopt; };
    job.timing.retryWaits = {10ms};
    SessionResult result = RunSession(job);
    EXPECT_EQ(result.lines.back(), "--- Could not connect: the name \"mail.nowhere.test\" was not found.");
    EXPECT_EQ(result.summary->failure,
              "Connection failed: could not connect to mail.nowhere.test:25 (the name \"mail.nowhere.test\" was not "
              "found).");
    EXPECT_TRUE(result.summary->retries.empty());
}

TEST_F(SessionFaults, UnwritableSentFileStopsTheSendAfterTheTransaction) {
    const std::string folder = dir_.File("a-folder");
    std::filesystem::create_directory(folder);
    for (const std::string& sentFile : {dir_.File("missing/SentEmails.txt"), folder}) {
        SCOPED_TRACE(sentFile);
        ScriptedSmtpServer server({});
        SendJob job = MakeJob(server.Port(), NumberedRecipients(200), message_);
        job.sentFilePath = sentFile;

        SessionResult result = RunSession(job);
        EXPECT_EQ(result.outcome, 0);
        EXPECT_EQ(server.Connections().size(), 1u);
        ASSERT_TRUE(result.summary);
        EXPECT_EQ(result.summary->delivered, 95u);
        EXPECT_EQ(result.summary->notAttempted, 105u);
        EXPECT_NE(result.summary->failure.find(sentFile), std::string::npos) << result.summary->failure;
        EXPECT_TRUE(result.HasContaining("--- The delivered addresses could not be recorded in " + sentFile));
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        EXPECT_EQ(server.Connections()[0].lines.back(), "QUIT") << "the transaction is finished properly";
    }
}

TEST_F(SessionFaults, EhloAlwaysAndHeloOnlyWhenEhloIsUnknown) {
    struct Case {
        const char* name;
        std::optional<std::string> ehloReply;
        bool helo;
        int outcome;
    };
    const Case cases[] = {
        {"EHLO without a login, pipelined", std::nullopt, false, 1},
        {"502: HELO", "502 5.5.2 Error: command not recognized", true, 1},
        {"500: HELO", "500 5.5.1 Unknown command", true, 1},
        {"550: no HELO", "550 5.7.1 Go away", false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script script;
        script.ehloKeywords = {"PIPELINING"};
        const std::optional<std::string> ehloReply = test.ehloReply;
        script.onCommand = [ehloReply](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb == "EHLO" && ehloReply) return Reply::Line(*ehloReply);
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        SessionResult result = RunSession(MakeJob(server.Port(), NumberedRecipients(3), message_));
        EXPECT_EQ(result.outcome, test.outcome);
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        const auto lines = server.Connections()[0].lines;
        ASSERT_GE(lines.size(), 1u);
        EXPECT_TRUE(IsHelloWithOurName(lines[0])) << lines[0];
        EXPECT_EQ(lines.size() > 1 && IsHelloWithOurName(lines[1], "HELO"), test.helo);
        if (!test.ehloReply) {
            // PIPELINING seen: every RCPT logged before the first reply to them.
            const auto mail =
                std::find(result.lines.begin(), result.lines.end(), "<<< MAIL FROM: <sender@example.test>\r\n");
            ASSERT_NE(mail, result.lines.end());
            EXPECT_EQ(*(mail + 3), "<<< RCPT TO: <r3@example.test>\r\n");
        }
    }
}

TEST_F(SessionFaults, ProgressAtEachConnectionAfterEachMessageAndDuringThePause) {
    ScriptedSmtpServer server({});
    SendJob job = MakeJob(server.Port(), NumberedRecipients(200), message_);
    job.timing.batchPause = 2400ms;  // 800 ms a step: at least one report in each
    SessionResult result = RunSession(job);
    EXPECT_EQ(result.outcome, 1);

    std::vector<std::pair<SendProgress::Phase, std::size_t>> connectsAndMessages;
    int pauseReports = 0;
    for (const SendProgress& p : result.progress) {
        EXPECT_EQ(p.total, 200u);
        EXPECT_EQ(p.batches, 3u);
        if (p.phase == SendProgress::Phase::Pausing) {
            ++pauseReports;
            EXPECT_LE(p.waitLeft, 3s);
            EXPECT_GE(p.waitLeft, 1s);
        } else {
            connectsAndMessages.push_back({p.phase, p.delivered});
        }
    }
    using P = SendProgress::Phase;
    EXPECT_EQ(connectsAndMessages, (std::vector<std::pair<P, std::size_t>>{{P::Connecting, 0},
                                                                           {P::Sending, 95},
                                                                           {P::Connecting, 95},
                                                                           {P::Sending, 190},
                                                                           {P::Connecting, 190},
                                                                           {P::Sending, 200}}));
    EXPECT_GE(pauseReports, 6) << "each second of both pauses, and each of their steps";
}

}  // namespace
}  // namespace quillpost::test
