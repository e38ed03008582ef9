#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/delivery/session_harness.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedReply;

const std::string kMessage = "Subject: hello\r\n\r\nbody line\r\n";

std::vector<std::string> FileLines(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return lines;
}

int CountVerb(const ScriptedConnection& connection, const std::string& prefix) {
    return static_cast<int>(std::count_if(connection.lines.begin(), connection.lines.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class PlainSession : public ::testing::Test {
protected:
    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", kMessage);
    std::string sentFile_ = dir_.File("SentEmails.txt");
};

TEST_F(PlainSession, WholeSuccessfulSessionTranscript) {
    ScriptedSmtpServer::Script script;
    script.greeting = {"220-scripted ESMTP\r\n220 ready\r\n"};
    ScriptedSmtpServer server(script);
    SendJob job = MakeJob(server.Port(), {"one@example.test", "two@example.test"}, message_);
    job.srvReqAuth = 1;
    job.authName = "user";
    job.authPass = "s3cret-pass";
    job.sentFilePath = sentFile_;

    SessionResult result = RunSession(job);

    ASSERT_GT(result.lines.size(), 5u);
    const std::string hello = result.lines[5].substr(4, result.lines[5].size() - 6);
    EXPECT_TRUE(IsHelloWithOurName(hello)) << hello;
    std::vector<std::string> expected = {
        "<<< Initiating...",
        "<<< Connecting to 127.0.0.1:" + std::to_string(server.Port()) + "...",
        "<<< OK",
        ">>> 220-scripted ESMTP",
        ">>> 220 ready",
        "<<< " + hello + "\r\n",
        ">>> 250-scripted",
        ">>> 250 AUTH LOGIN",
        "<<< AUTH LOGIN\r\n",
        ">>> 334 VXNlcm5hbWU6",
        "<<< dXNlcg==\r\n",
        ">>> 334 UGFzc3dvcmQ6",
        "<<< ********\r\n",
        ">>> 235 2.7.0 Authentication successful",
        "<<< MAIL FROM: <sender@example.test>\r\n",
        ">>> 250 2.1.0 Ok",
        "<<< RCPT TO: <one@example.test>\r\n",
        ">>> 250 2.1.5 Ok",
        "<<< RCPT TO: <two@example.test>\r\n",
        ">>> 250 2.1.5 Ok",
        "<<< DATA\r\n",
        ">>> 354 End data with <CR><LF>.<CR><LF>",
        "<<< Sending message body...",
        "<<< Done",
        "<<< .\r\n",
        ">>> 250 2.0.0 Ok: queued",
        "<<< QUIT\r\n",
        ">>> 221 2.0.0 Bye",
    };
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.outcome, 1);

    auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    const std::vector<std::string> wire = {hello,
                                           "AUTH LOGIN",
                                           "dXNlcg==",
                                           "czNjcmV0LXBhc3M=",
                                           "MAIL FROM: <sender@example.test>",
                                           "RCPT TO: <one@example.test>",
                                           "RCPT TO: <two@example.test>",
                                           "DATA",
                                           "QUIT"};
    EXPECT_EQ(connections[0].lines, wire);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_EQ(connections[0].messages[0], kMessage) << "sent byte for byte, final dot once";
    EXPECT_EQ(FileLines(sentFile_), (std::vector<std::string>{"one@example.test", "two@example.test"}));
}

TEST_F(PlainSession, LogNeverHoldsThePasswordOrItsBase64) {
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "password accepted" : "password refused");
        ScriptedSmtpServer::Script script;
        if (!accepted)
            script.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
                if (c.verb == "AUTH-PASS") return Reply::Line("535 5.7.8 Authentication failed");
                return std::nullopt;
            };
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
        job.srvReqAuth = 1;
        job.authName = "user";
        job.authPass = "pa55word";

        SessionResult result = RunSession(job);
        EXPECT_EQ(result.outcome, accepted ? 1 : 0);
        EXPECT_TRUE(result.Has("<<< ********\r\n"));
        EXPECT_FALSE(result.HasContaining("pa55word"));
        EXPECT_FALSE(result.HasContaining("cGE1NXdvcmQ="));
        EXPECT_EQ(server.Connections()[0].lines[3], "cGE1NXdvcmQ=") << "the server still gets it";
    }
}

struct BatchCase {
    const char* name;
    int recipients;
    // Refuses a RCPT: transaction, RCPT index within it.
    std::function<bool(int, int)> refuse;
    std::vector<int> rcptPerTransaction;
    std::vector<bool> messagePerTransaction;
    int recorded;
    int outcome;
    std::string reply;  // to a refused RCPT
};

TEST_F(PlainSession, BatchesOfOneTransactionEach) {
    const std::string tooMany = "452 4.5.3 Error: too many recipients";
    const BatchCase cases[] = {
        {"250 accepted: 95, 95 and 60",
         250,
         [](int, int) { return false; },
         {95, 95, 60},
         {true, true, true},
         250,
         1,
         tooMany},
        {"too many after 40: those 40 get it, the rest in messages of 40",
         100,
         [](int, int i) { return i >= 40; },
         {41, 40, 20},
         {true, true, true},
         100,
         1,
         tooMany},
        {"a bare 5xx after 40 accepted: restart in 37s",
         100,
         [](int, int i) { return i >= 40; },
         {41, 37, 37, 26},
         {false, true, true, true},
         100,
         1,
         "550 Requested action not taken"},
        {"too many after 12 in a later batch opens the next",
         120,
         [](int c, int i) { return c == 1 && i == 12; },
         {95, 13, 12, 1},
         {true, true, true, true},
         120,
         1,
         tooMany},
        {"too many for the first of a later batch: temporary, the send stops",
         100,
         [](int c, int) { return c == 1; },
         {95, 1},
         {true, false},
         95,
         0,
         tooMany},
    };
    for (const BatchCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir caseDir;
        ScriptedSmtpServer::Script script;
        script.onCommand = [&](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb == "RCPT" && test.refuse(c.transaction, c.rcptInTransaction)) return Reply::Line(test.reply);
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), NumberedRecipients(test.recipients), message_);
        job.sentFilePath = caseDir.File("SentEmails.txt");

        SessionResult result = RunSession(job);
        EXPECT_EQ(result.outcome, test.outcome);

        const auto transactions = server.Transactions();
        ASSERT_EQ(transactions.size(), test.rcptPerTransaction.size());
        for (std::size_t i = 0; i < transactions.size(); ++i) {
            EXPECT_EQ(transactions[i].rcpts, test.rcptPerTransaction[i]) << "transaction " << i;
            EXPECT_EQ(transactions[i].finished, test.messagePerTransaction[i]) << "transaction " << i;
        }

        std::vector<std::string> recorded = FileLines(job.sentFilePath);
        EXPECT_EQ(static_cast<int>(recorded.size()), test.recorded);
        std::vector<std::string> unique(recorded);
        std::sort(unique.begin(), unique.end());
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "each address recorded once";

        // Between two transactions: the pause texts, then RSET on the same
        // connection, or a new connection after a restart.
        const std::vector<std::string> pause = {
            "<<<  ", "<<<  ", "<<< Wait a while...", "<<< 3...", "<<< 2...", "<<< 1...", "<<<  ", "<<<  "};
        const std::string connecting = "<<< Connecting to 127.0.0.1:" + std::to_string(server.Port()) + "...";
        int pauses = 0;
        for (auto at = result.lines.begin();
             (at = std::search(at, result.lines.end(), pause.begin(), pause.end())) != result.lines.end(); ++at) {
            ++pauses;
            const std::string& next = *(at + static_cast<std::ptrdiff_t>(pause.size()));
            EXPECT_TRUE(next == "<<< RSET\r\n" || next == connecting) << next;
        }
        EXPECT_EQ(pauses, static_cast<int>(transactions.size()) - 1);
    }
}

// A connection is kept for the next batch only while the server takes it:
// one that closes it, or refuses RSET or the next MAIL FROM, gets a new one.
TEST_F(PlainSession, NextBatchGetsANewConnectionWhereTheServerTakesNoMoreOnTheOld) {
    struct Case {
        const char* name;
        std::function<std::optional<Reply>(const ScriptedCommand&)> onCommand;
        std::size_t connections;
    };
    for (bool pipelining : {false, true}) {
        // Made for each run: a case may keep count of what its server saw.
        const Case cases[] = {
            {"kept", [](const ScriptedCommand&) -> std::optional<Reply> { return std::nullopt; }, 1},
            {"closed after each message",
             [](const ScriptedCommand& c) -> std::optional<Reply> {
                 if (c.verb == ".") return Reply::CloseAfter("250 2.0.0 Ok: queued\r\n");
                 return std::nullopt;
             },
             3},
            {"one message per connection: the next MAIL FROM refused",
             [mails = std::make_shared<std::map<int, int>>()](const ScriptedCommand& c) -> std::optional<Reply> {
                 if (c.verb == "MAIL" && (*mails)[c.connection]++ > 0)
                     return Reply::Line("452 4.3.1 Too many messages on this connection");
                 return std::nullopt;
             },
             3},
            {"RSET answered with 421",
             [](const ScriptedCommand& c) -> std::optional<Reply> {
                 if (c.verb == "RSET") return Reply::CloseAfter("421 4.4.2 Idle too long\r\n");
                 return std::nullopt;
             },
             3},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (pipelining ? ", pipelined" : ""));
            ScriptedSmtpServer::Script script;
            if (pipelining) script.ehloKeywords.push_back("PIPELINING");
            script.onCommand = test.onCommand;
            ScriptedSmtpServer server(script);
            SendJob job = MakeJob(server.Port(), NumberedRecipients(250), message_);

            SessionResult result = RunSession(job);
            EXPECT_EQ(result.outcome, 1);
            const auto connections = server.Connections();
            EXPECT_EQ(connections.size(), test.connections);
            std::vector<int> delivered;
            for (const ScriptedConnection& connection : connections)
                for (const auto& to : connection.deliveredTo) delivered.push_back(static_cast<int>(to.size()));
            EXPECT_EQ(delivered, (std::vector<int>{95, 95, 60}));
            EXPECT_EQ(result.Has("--- The server took no further message on this connection: a new connection."),
                      test.connections > 1);
        }
    }
}

TEST_F(PlainSession, RefusedAddressIsNamedWithItsReplyAndTheRestDelivered) {
    const char* replies[] = {"550 5.1.1 User unknown", "553 5.1.3 Bad recipient address syntax",
                             "451 4.7.1 Greylisted, try again later", "554 5.7.1 Relay access denied",
                             "450 Mailbox busy"};
    for (const char* refusal : replies) {
        for (bool pipelining : {false, true}) {
            SCOPED_TRACE(std::string(refusal) + (pipelining ? ", pipelined" : ""));
            TempDir caseDir;
            ScriptedSmtpServer::Script script;
            if (pipelining) script.ehloKeywords.push_back("PIPELINING");
            script.onCommand = [&](const ScriptedCommand& c) -> std::optional<Reply> {
                if (c.verb == "RCPT" && c.line.find("<r2@") != std::string::npos) return Reply::Line(refusal);
                return std::nullopt;
            };
            ScriptedSmtpServer server(script);
            SendJob job = MakeJob(server.Port(), NumberedRecipients(5), message_);
            job.sentFilePath = caseDir.File("SentEmails.txt");

            SessionResult result = RunSession(job);
            EXPECT_EQ(result.outcome, 0) << "not everyone got it";
            ASSERT_TRUE(result.summary);
            EXPECT_EQ(result.summary->delivered, 4u);
            ASSERT_EQ(result.summary->refused.size(), 1u);
            EXPECT_EQ(result.summary->refused[0].address, "r2@example.test");
            EXPECT_EQ(result.summary->refused[0].reply, refusal);
            EXPECT_TRUE(result.summary->failure.empty()) << "the send ran to its end";
            EXPECT_EQ(server.Connections().size(), 1u) << "never tried again";
            EXPECT_EQ(FileLines(job.sentFilePath), (std::vector<std::string>{"r1@example.test", "r3@example.test",
                                                                             "r4@example.test", "r5@example.test"}));
        }
    }
}

TEST_F(PlainSession, InvalidAddressesAreSkippedAndControlBytesNeverSent) {
    const std::vector<std::string> list = {"a@example.test",
                                           "broken",
                                           "b@example.test",
                                           "c@example.test\r\nRSET",
                                           std::string("d@ex\0ample.test", 15),
                                           "spaces in@example.test"};
    for (int variant = 0; variant < 4; ++variant) {
        const int skipInvalid = variant & 1;
        const bool pipelining = variant & 2;
        SCOPED_TRACE("SkipInvalidEmails " + std::to_string(skipInvalid) + (pipelining ? ", pipelined" : ""));
        TempDir caseDir;
        ScriptedSmtpServer::Script script;
        if (pipelining) script.ehloKeywords.push_back("PIPELINING");
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), list, message_);
        job.skipInvalidEmails = skipInvalid;
        job.sentFilePath = caseDir.File("SentEmails.txt");

        SessionResult result = RunSession(job);
        // Three addresses could not be sent whatever the option says: not everyone got it.
        EXPECT_EQ(result.outcome, 0);
        ASSERT_TRUE(result.summary);
        EXPECT_EQ(result.summary->unusable.size(), 3u);
        EXPECT_TRUE(result.Has("--- Invalid email address \"c@example.test\\x0D\\x0ARSET\", skipped"));
        EXPECT_TRUE(result.Has("--- Invalid email address \"d@ex\\x00ample.test\", skipped"));
        EXPECT_TRUE(result.Has("--- Invalid email address \"spaces in@example.test\", skipped"));
        EXPECT_EQ(result.Has("--- Invalid email address \"broken\", skipped"), skipInvalid == 1);
        EXPECT_EQ(result.summary->skippedInvalid,
                  skipInvalid ? std::vector<std::string>{"broken"} : std::vector<std::string>{});

        std::vector<std::string> rcpts;
        const auto connections = server.Connections();
        for (const std::string& line : connections[0].lines)
            if (line.rfind("RCPT", 0) == 0) rcpts.push_back(line);
        std::vector<std::string> expectedRcpts = {"RCPT TO: <a@example.test>", "RCPT TO: <b@example.test>"};
        if (skipInvalid == 0) expectedRcpts.insert(expectedRcpts.begin() + 1, "RCPT TO: <broken>");
        EXPECT_EQ(rcpts, expectedRcpts);
        EXPECT_EQ(CountVerb(connections[0], "RSET"), 0);
        // Skipped invalid addresses are recorded with their transaction, in list order; "broken"
        // sent to the server and accepted is recorded as delivered.
        EXPECT_EQ(FileLines(job.sentFilePath),
                  (std::vector<std::string>{"a@example.test", "broken", "b@example.test"}));
    }
}

TEST_F(PlainSession, TransactionWithoutAcceptedRecipientFails) {
    struct Case {
        const char* name;
        std::vector<std::string> recipients;
        int skipInvalid;
        std::string note;
        std::size_t refused;
    };
    const Case cases[] = {{"all refused as relaying",
                           {"x@example.test", "y@example.test"},
                           0,
                           "--- SMTP Server doesn't relay emails.",
                           2},
                          {"all invalid and skipped",
                           {"nobody", "a@b..c"},
                           1,
                           "--- No recipient left to send to: the rest of the list was skipped.",
                           0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSmtpServer::Script script;
        script.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb == "RCPT") return Reply::Line("554 5.7.1 Relay access denied");
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), test.recipients, message_);
        job.skipInvalidEmails = test.skipInvalid;
        job.sentFilePath = sentFile_;

        SessionResult result = RunSession(job);
        EXPECT_EQ(result.outcome, 0);
        EXPECT_TRUE(result.Has(test.note)) << ::testing::PrintToString(result.lines);
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        EXPECT_EQ(CountVerb(server.Connections()[0], "DATA"), 0);
        EXPECT_EQ(result.summary->refused.size(), test.refused);
        EXPECT_FALSE(std::filesystem::exists(sentFile_));
    }
}

struct FailureCase {
    const char* name;
    std::function<void(ScriptedSmtpServer::Script&)> script;
    std::function<void(SessionTiming&)> timing;
    int outcome;
    std::vector<std::string> lastLines;
    std::chrono::milliseconds atLeast;
    std::chrono::milliseconds below;
};

std::function<void(ScriptedSmtpServer::Script&)> On(std::string verb, Reply reply) {
    return [=](ScriptedSmtpServer::Script& s) {
        s.onCommand = [=](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb == verb) return reply;
            return std::nullopt;
        };
    };
}

TEST_F(PlainSession, FailuresAndTimeouts) {
    auto keep = [](SessionTiming&) {};
    const FailureCase cases[] = {
        {"wrong greeting",
         [](auto& s) { s.greeting = Reply::Line("554 5.3.2 No service"); },
         keep,
         0,
         {">>> 554 5.3.2 No service"},
         0ms,
         2000ms},
        {"silent server: Time out. after the reply timeout",
         [](auto& s) { s.greeting = Reply::Silent(); },
         [](SessionTiming& t) { t.replyTimeout = 200ms; },
         0,
         {"<<< OK", "--- Time out."},
         200ms,
         2000ms},
        {"server closing at once: said so, not a time-out",
         [](auto& s) { s.greeting = Reply::CloseAfter(""); },
         keep,
         0,
         {"<<< OK", "--- The server closed the connection."},
         0ms,
         2000ms},
        {"no reply to the final dot: Time out. after its own timeout",
         On(".", Reply::Silent()),
         [](SessionTiming& t) { t.finalReplyTimeout = 300ms; },
         0,
         {"<<< .\r\n", "--- Time out."},
         300ms,
         3000ms},
        {"reply cut off by a closed connection: at once",
         On("MAIL", Reply::CloseAfter("250-2.1.0 par")),
         keep,
         0,
         {"<<< MAIL FROM: <sender@example.test>\r\n", "--- The server closed the connection."},
         0ms,
         2000ms},
        {"multi-line reply judged by its last line",
         On("MAIL", {"250-first\r\n550 5.0.0 last\r\n"}),
         keep,
         0,
         {">>> 250-first", ">>> 550 5.0.0 last"},
         0ms,
         2000ms},
        {"221 missing after QUIT changes nothing",
         On("QUIT", Reply::CloseAfter("")),
         keep,
         1,
         {"<<< QUIT\r\n", "--- The server closed the connection."},
         0ms,
         2000ms},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir caseDir;
        ScriptedSmtpServer::Script script;
        test.script(script);
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
        job.sentFilePath = caseDir.File("SentEmails.txt");
        test.timing(job.timing);

        SessionResult result = RunSession(job);
        EXPECT_EQ(result.outcome, test.outcome);
        ASSERT_GE(result.lines.size(), test.lastLines.size());
        EXPECT_EQ(
            std::vector<std::string>(result.lines.end() - static_cast<long>(test.lastLines.size()), result.lines.end()),
            test.lastLines);
        EXPECT_GE(result.elapsed, test.atLeast);
        EXPECT_LT(result.elapsed, test.below);
        EXPECT_EQ(std::filesystem::exists(job.sentFilePath), test.outcome == 1);
    }
}

TEST_F(PlainSession, ReplyLongerThanTheBufferIsShownInPiecesAndJudgedAsOneLine) {
    const std::string longGreeting = "220 " + std::string(2040, 'g');
    const std::string longMail = "250-" + std::string(2000, 'h');
    ScriptedSmtpServer::Script script;
    script.greeting = Reply::Line(longGreeting);
    On("MAIL", {longMail + "\r\n250 ok\r\n"})(script);
    ScriptedSmtpServer server(script);

    SessionResult result = RunSession(MakeJob(server.Port(), {"one@example.test"}, message_));
    EXPECT_EQ(result.outcome, 1);
    // The greeting whole, the MAIL FROM reply in pieces of 1023.
    EXPECT_TRUE(result.Has(">>> " + longGreeting));
    EXPECT_TRUE(result.Has(">>> " + longMail.substr(0, 1023)));
    EXPECT_TRUE(result.Has(">>> " + longMail.substr(1023)));
    EXPECT_TRUE(result.Has(">>> 250 ok"));
}

TEST_F(PlainSession, PortOutsideTheRangeOrClosedFailsRightAfterConnecting) {
    int closedPort = ScriptedSmtpServer({}).Port();  // nobody listens there any more
    for (int port : {0, 65536, -25, closedPort}) {
        SCOPED_TRACE(port);
        SessionResult result = RunSession(MakeJob(port, {"one@example.test"}, message_));
        EXPECT_EQ(result.lines,
                  (std::vector<std::string>{
                      "<<< Initiating...", "<<< Connecting to 127.0.0.1:" + std::to_string(port) + "...", "<<< Failure",
                      port == closedPort ? "--- Could not connect: the connection was refused."
                                         : "--- Could not connect: the port must be 1 to 65535."}));
        EXPECT_EQ(result.outcome, 0);
    }
}

TEST_F(PlainSession, IncompleteJobFailsBeforeConnecting) {
    ScriptedSmtpServer server({});
    const std::vector<std::pair<const char*, std::function<void(SendJob&)>>> cases = {
        {"no recipient", [](SendJob& j) { j.recipientList.clear(); }},
        {"no server", [](SendJob& j) { j.smtpServer.clear(); }},
        {"no sender", [](SendJob& j) { j.senderAddress.clear(); }},
        {"sender with CR LF", [](SendJob& j) { j.senderAddress = "a@example.test>\r\nRSET\r\nMAIL FROM: <b"; }},
        {"authentication without a name", [](SendJob& j) { j.srvReqAuth = 1; }},
        {"no message file", [](SendJob& j) { j.messageFilePath.clear(); }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
        spoil(job);
        SessionResult result = RunSession(job);
        EXPECT_EQ(result.lines,
                  (std::vector<std::string>{"<<< Initiating...", "<<< Parameters error. Please check SMTP settings."}));
        EXPECT_EQ(result.outcome, 0);
    }
    EXPECT_TRUE(server.Connections().empty());
}

TEST_F(PlainSession, MissingMessageFileEndsWithoutTheFinalDot) {
    ScriptedSmtpServer server({});
    const std::string missing = dir_.File("gone.eml");
    SessionResult result = RunSession(MakeJob(server.Port(), {"one@example.test"}, missing));
    EXPECT_EQ(result.lines.back(), "<<< Failed to open file " + missing + ".");
    EXPECT_EQ(result.outcome, 0);
    server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms);
    EXPECT_FALSE(server.Connections()[0].finalDotSeen);
}

TEST_F(PlainSession, BodyIsDotStuffedWithCrLfLineEnds) {
    ScriptedSmtpServer server({});
    const std::string path = dir_.Write("EMLdots", ".hidden\nbare lf\rbare cr\r\n..two\r\nlast line");
    SessionResult result = RunSession(MakeJob(server.Port(), {"one@example.test"}, path));
    EXPECT_EQ(result.outcome, 1);
    EXPECT_EQ(server.Connections()[0].messages.at(0), "..hidden\r\nbare lf\r\nbare cr\r\n...two\r\nlast line\r\n");
}

// Cancelling: the session ends at once and reports and records nothing more.
class CancelledSession : public PlainSession {
protected:
    void ExpectEndsWithin200ms(std::jthread& worker) {
        auto start = std::chrono::steady_clock::now();
        worker.request_stop();
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    }
};

TEST_F(CancelledSession, InTheMiddleOfAWait) {
    ScriptedSmtpServer::Script script;
    On("EHLO", Reply::Silent())(script);
    ScriptedSmtpServer server(script);
    auto receiver = std::make_shared<CollectingReceiver>();
    SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
    job.timing = SessionTiming{};  // the product's 60 seconds
    job.notifyReceiver = receiver;
    job.sentFilePath = sentFile_;

    std::jthread worker = StartSendSession(std::move(job), false);
    ASSERT_TRUE(receiver->WaitForLineStarting("<<< EHLO ", 2000ms));
    ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && !c[0].lines.empty(); }, 2000ms));
    std::this_thread::sleep_for(50ms);
    ExpectEndsWithin200ms(worker);

    EXPECT_EQ(receiver->Lines().back().rfind("<<< EHLO ", 0), 0u);
    EXPECT_EQ(receiver->OutcomeCount(), 0);
    EXPECT_TRUE(server.WaitFor([](const auto& c) { return c[0].ended; }, 2000ms));
    ASSERT_EQ(server.Connections()[0].lines.size(), 1u);
    EXPECT_TRUE(IsHelloWithOurName(server.Connections()[0].lines[0]));
}

TEST_F(CancelledSession, InTheMiddleOfTheBodyRecordsOnlyTheFinishedTransactions) {
    ScriptedSmtpServer::Script script;
    script.stallBodyOnTransaction = 1;
    ScriptedSmtpServer server(script);
    // Large enough that the second transaction's body fills the socket buffers.
    const std::string big = dir_.Write("EMLbig", std::string(16 * 1024 * 1024, 'x'));
    auto receiver = std::make_shared<CollectingReceiver>();
    SendJob job = MakeJob(server.Port(), NumberedRecipients(100), big);
    job.timing = SessionTiming{};
    job.timing.batchPause = 30ms;
    job.notifyReceiver = receiver;
    job.sentFilePath = sentFile_;

    std::jthread worker = StartSendSession(std::move(job), false);
    // The second transaction follows on the first one's connection.
    ASSERT_TRUE(server.WaitFor(
        [](const auto& c) {
            return c.size() == 1 && !c[0].lines.empty() && c[0].lines.back() == "DATA" && c[0].messages.size() == 1;
        },
        10'000ms));
    std::this_thread::sleep_for(100ms);
    ExpectEndsWithin200ms(worker);
    server.Resume();

    EXPECT_EQ(receiver->Lines().back(), "<<< Sending message body...");
    EXPECT_EQ(receiver->OutcomeCount(), 0);
    EXPECT_TRUE(server.WaitFor([](const auto& c) { return c[0].ended; }, 5000ms));
    const auto transactions = server.Transactions();
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_TRUE(transactions[0].finished);
    EXPECT_FALSE(transactions[1].finished);
    EXPECT_EQ(FileLines(sentFile_), NumberedRecipients(95));
}

}  // namespace
}  // namespace quillpost::test
