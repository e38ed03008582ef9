#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "delivery/send_operation.h"
#include "delivery/send_outcome.h"
#include "delivery/session_reaper.h"
#include "delivery/temporary_message_file.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/settings_place.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

class CountingProgress final : public ProgressTarget {
public:
    void SetRange(unsigned range) override { maximum = range; }
    void SetStep(int) override {}
    void SetPosition(int at) override { position = at; }
    void StepIt() override { ++position; }
    unsigned maximum = 0;
    int position = -1;
};

// Runs the test with the temporary folder a folder of its own.
class SendJobSteps : public ::testing::Test {
protected:
    void SetUp() override { temporaryFolder_.emplace(kTemporaryFolderVariable, tmp_.Path().string().c_str()); }
    void TearDown() override { temporaryFolder_.reset(); }
    std::size_t TemporaryFiles() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_.Path()), {}));
    }
    bool WaitForNoTemporaryFile() const {
        for (int i = 0; i < 500 && TemporaryFiles() != 0; ++i) std::this_thread::sleep_for(10ms);
        return TemporaryFiles() == 0;
    }
    MessageDraft Draft() const {
        MessageDraft draft;
        draft.type = MailType::Text;
        draft.sourcePath = source_;
        draft.subject = fields_.subject;
        draft.from = fields_.from;
        draft.to = fields_.to;
        return draft;
    }

    TempDir tmp_;
    TempDir dir_;
    SettingsPlace settings_;  // made before the temporary folder moves into tmp
    std::string source_ = dir_.Write("note.txt", "Hello,\nthe spring news.\n");
    MessageDraft fields_ = [this] {
        MessageDraft draft;
        draft.type = MailType::Text;
        draft.sourcePath = source_;
        draft.subject = "Spring";
        draft.from = "Ann <ann@x.test>";
        draft.to = "a@x.test, b@x.test";
        draft.cc = "A@X.test";
        draft.bcc = "c@x.test";
        return draft;
    }();

private:
    std::optional<ScopedEnvironment> temporaryFolder_;
};

TEST_F(SendJobSteps, TemporaryMessageFileIsPrivateNamedEmlAndGoesWithItsLastOwner) {
    CountingProgress progress;
    Result<std::shared_ptr<TemporaryMessageFile>, MessageFailureCause> written =
        WriteTemporaryMessage(Draft(), MessageOutput{{}, &progress, nullptr});
    ASSERT_TRUE(written) << written.error().text;
    std::shared_ptr<TemporaryMessageFile> file = *written;
    written = std::shared_ptr<TemporaryMessageFile>();
    const std::filesystem::path path = file->Path();
    EXPECT_EQ(path.parent_path(), tmp_.Path());
    EXPECT_EQ(path.filename().string().substr(0, 3), "EML");
    if (const std::optional<unsigned> bits = PermissionBits(path.string())) {
        EXPECT_EQ(*bits, 0600u);
    }
    EXPECT_NE(ReadFileBytes(path.string()).find("Subject: Spring\r\n"), std::string::npos);
    EXPECT_EQ(progress.position, static_cast<int>(progress.maximum));

    std::shared_ptr<TemporaryMessageFile> session = file;
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(path)) << "still held by the other owner";
    session.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    std::shared_ptr<TemporaryMessageFile> removed = TemporaryMessageFile::Create();
    ASSERT_TRUE(removed);
    removed->Remove();
    EXPECT_FALSE(std::filesystem::exists(removed->Path()));
    removed->Remove();
}

TEST_F(SendJobSteps, FailedWriteLeavesNoFileAndGivesTheErrorText) {
    MessageDraft draft = Draft();
    draft.sourcePath = dir_.File("missing.txt");
    const Result<std::shared_ptr<TemporaryMessageFile>, MessageFailureCause> written =
        WriteTemporaryMessage(draft, MessageOutput{});
    ASSERT_FALSE(written);
    const std::string& error = written.error().text;
    EXPECT_EQ(error.rfind("Failed to create email.", 0), 0u) << error;
    EXPECT_EQ(TemporaryFiles(), 0u);
}

SendServer LoopbackServer(int port) {
    SendServer server;
    server.host = "127.0.0.1";
    server.port = port;
    server.authName = "unused: no login asked";
    return server;
}

SendPolicy FastPolicy() {
    SendPolicy policy;
    policy.skipInvalid = true;
    policy.skipAlreadySent = true;
    policy.timing = FastTiming();
    return policy;
}

// One whole send through the operation; its summary.
std::optional<SendSummary> SendThrough(SendOperation& operation, int port) {
    const Result<void, MessageFailureCause> written = operation.WriteMessage(MessageOutput{});
    EXPECT_TRUE(written) << (written ? "" : written.error().text);
    auto receiver = std::make_shared<CollectingReceiver>();
    if (!operation.Start(LoopbackServer(port), receiver)) return std::nullopt;
    operation.Wait();
    operation.Finish();
    return receiver->Summary();
}

TEST_F(SendJobSteps, OperationDeliversKeepsTheHistoryAndCountsTheAddressesAlreadySent) {
    ScriptedSmtpServer server({});
    const std::string& hive = settings_.Location();
    const std::string sentFile = dir_.Write("SentEmails.txt", "old@x.test\r\n");

    SendOperation operation(fields_, SentHistory::ForMessage(hive, sentFile, fields_), FastPolicy());
    const Result<SendOperation::Preparation, SendRefusal> prepared = operation.Prepare();
    ASSERT_TRUE(prepared) << prepared.error().text;
    ASSERT_FALSE(prepared->nobodyLeft);
    EXPECT_EQ(operation.OperationEnvelope().senderAddress, "ann@x.test");
    EXPECT_EQ(operation.OperationEnvelope().recipientList,
              (std::vector<std::string>{"a@x.test", "b@x.test", "c@x.test"}));
    ASSERT_TRUE(operation.WriteMessage(MessageOutput{}));
    const std::string messageBytes = ReadFileBytes(operation.MessagePath());
    auto receiver = std::make_shared<CollectingReceiver>();
    ASSERT_TRUE(operation.Start(LoopbackServer(server.Port()), receiver));
    EXPECT_TRUE(LastSentRecordMatches(ReadLastSentRecord(hive), fields_)) << "written as the session starts";
    operation.Wait();
    operation.Finish();
    EXPECT_EQ(TemporaryFiles(), 0u) << "the message file goes with the summary";
    ASSERT_TRUE(receiver->Summary());
    EXPECT_TRUE(receiver->Summary()->AllDelivered());
    EXPECT_EQ(receiver->Summary()->skippedSent, 0u) << "a changed message skips nobody";
    EXPECT_EQ(ReadFileBytes(sentFile), "a@x.test\r\nb@x.test\r\nc@x.test\r\n") << "a new list for a new message";
    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_FALSE(connections[0].lines.empty());
    EXPECT_TRUE(IsHelloWithOurName(connections[0].lines[0])) << connections[0].lines[0];
    const std::vector<std::string> expected = {connections[0].lines[0],
                                               "MAIL FROM: <ann@x.test>",
                                               "RCPT TO: <a@x.test>",
                                               "RCPT TO: <b@x.test>",
                                               "RCPT TO: <c@x.test>",
                                               "DATA",
                                               "QUIT"};
    EXPECT_EQ(connections[0].lines, expected);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_EQ(connections[0].messages[0], messageBytes);

    // The same message again: everybody was reached, nobody is left, nothing is sent.
    SendOperation again(fields_, SentHistory::ForMessage(hive, sentFile, fields_), FastPolicy());
    const Result<SendOperation::Preparation, SendRefusal> preparedAgain = again.Prepare();
    ASSERT_TRUE(preparedAgain);
    EXPECT_TRUE(preparedAgain->nobodyLeft);

    // Two more addresses: only they go, and the summary counts the three left out.
    MessageDraft more = fields_;
    more.cc += "; d@x.test; D@x.test; e@x.test";
    SendOperation third(more, SentHistory::Declared(true, sentFile), FastPolicy());
    const Result<SendOperation::Preparation, SendRefusal> preparedThird = third.Prepare();
    ASSERT_TRUE(preparedThird);
    ASSERT_FALSE(preparedThird->nobodyLeft);
    EXPECT_EQ(third.SkippedAsSent(), 3u);
    EXPECT_EQ(third.OperationEnvelope().recipientList, (std::vector<std::string>{"d@x.test", "e@x.test"}));
    const std::optional<SendSummary> summary = SendThrough(third, server.Port());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->delivered, 2u);
    EXPECT_EQ(summary->skippedSent, 3u);
    EXPECT_TRUE(summary->AllDelivered());
}

TEST_F(SendJobSteps, CancelledOperationReportsNothingAndLetsGoOfTheMessageFile) {
    ScriptedSmtpServer::Script script;
    script.greeting = ScriptedReply::Silent();
    ScriptedSmtpServer server(script);
    auto receiver = std::make_shared<CollectingReceiver>();
    {
        SendOperation operation(fields_, SentHistory::Declared(true, ""), FastPolicy());
        ASSERT_TRUE(operation.Prepare());
        ASSERT_TRUE(operation.WriteMessage(MessageOutput{}));
        ASSERT_TRUE(operation.Start(LoopbackServer(server.Port()), receiver));
        ASSERT_TRUE(receiver->WaitForLine("<<< OK", 5000ms));
        operation.Cancel();
        EXPECT_FALSE(operation.Started()) << "handed to the reaper, not detached";
    }
    JoinHandedSessions();
    EXPECT_TRUE(WaitForNoTemporaryFile());
    EXPECT_EQ(receiver->OutcomeCount(), 0);
}

// The result of a connection test reaches its handler inside the stop guard:
// a cancel either comes first (no result) or waits for the report to end, so
// a window closed meanwhile never gets it after it is gone.
TEST(ConnectionTestOperation, NoResultIsReportedOnceCancelHasReturned) {
    struct Case {
        const char* name;
        ScriptedReply greeting;
        bool resultExpected;
    };
    const Case cases[] = {
        {"cancel while the report runs", ScriptedReply::Line("220 scripted ESMTP"), true},
        {"cancel before the result", ScriptedReply::Silent(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpServer::Script script;
        script.greeting = c.greeting;
        ScriptedSmtpServer server(script);
        std::atomic<int> entered{0};
        std::atomic<bool> left{false};
        auto receiver = std::make_shared<CollectingReceiver>();
        ConnectionTestOperation test;
        ASSERT_TRUE(test.Start(LoopbackServer(server.Port()), FastTiming(), receiver, [&](const ConnectionTestReport&) {
            ++entered;
            std::this_thread::sleep_for(300ms);
            left = true;
        }));
        if (c.resultExpected) {
            for (int i = 0; i < 500 && entered == 0; ++i) std::this_thread::sleep_for(10ms);
            ASSERT_EQ(entered, 1);
        } else {
            ASSERT_TRUE(receiver->WaitForLine("<<< OK", 5000ms));
        }
        test.Cancel();
        EXPECT_EQ(left.load(), c.resultExpected) << "Cancel waited for the report under way";
        JoinHandedSessions();
        EXPECT_EQ(entered, c.resultExpected ? 1 : 0);
    }
}

TEST(SendOutcome, SummaryTextsStatusAndResultForEachWayASendEnds) {
    constexpr std::string_view kSupport = "help@example.test";
    SendSummary all;
    all.total = all.delivered = 290;
    all.messages = 4;
    all.skippedSent = 10;

    SendSummary refused = all;
    refused.delivered = 289;
    refused.refused = {{"bad@nolocal.test", "553 5.1.3 Bad recipient address syntax"}};

    SendSummary failed;
    failed.total = 290;
    failed.delivered = 95;
    failed.messages = 1;
    failed.notAttempted = 195;
    failed.retries = {"batch 2: 421 4.7.0 Try again later (after 30 s)"};
    failed.failure = "Cannot write /nowhere/SentEmails.txt: No such file or directory";

    SendSummary nobody;
    nobody.total = 1;
    nobody.refused = {{"a@x.test", "550 5.1.1 No such user"}};

    SendSummary invalid;
    invalid.total = 3;
    invalid.delivered = 1;
    invalid.messages = 1;
    invalid.skippedInvalid = {"no-at-sign", "two@@x.test"};

    struct Case {
        const char* name;
        const SendSummary& summary;
        SendResult result;
        std::vector<std::string> logTexts;
        std::string_view status;
        std::string shortStatus;
    };
    const Case cases[] = {
        {"all delivered",
         all,
         SendResult::Delivered,
         {"", "Delivered to 290 of 290 recipients in 4 messages.", "Skipped as already sent: 10",
          "Sent email successfully."},
         "Sending email...OK",
         "Email sent: delivered to 290 of 290 recipients, 10 skipped as already sent."},
        {"one refused",
         refused,
         SendResult::DeliveredWithRefusals,
         {"", "Delivered to 289 of 290 recipients in 4 messages.", "Refused by the server: 1",
          "    bad@nolocal.test: 553 5.1.3 Bad recipient address syntax", "Skipped as already sent: 10",
          "Sent email, but not to every recipient: the server refused 1 address (listed above)."},
         "Sending email...OK, but some recipients were refused",
         "Email sent with refusals: delivered to 289 of 290 recipients, 1 refused, 10 skipped as already sent."},
        {"sent file unwritable",
         failed,
         SendResult::Failed,
         {"", "Delivered to 95 of 290 recipients in 1 message.", "Not attempted after the failure: 195", "Retried: 1",
          "    batch 2: 421 4.7.0 Try again later (after 30 s)",
          "The send stopped: Cannot write /nowhere/SentEmails.txt: No such file or directory",
          SendFailureText(kSupport)},
         "Sending email...Failure",
         "Sending failed: delivered to 95 of 290 recipients, 195 not attempted."},
        {"everybody refused",
         nobody,
         SendResult::Failed,
         {"", "Delivered to 0 of 1 recipient in 0 messages.", "Refused by the server: 1",
          "    a@x.test: 550 5.1.1 No such user", SendFailureText(kSupport)},
         "Sending email...Failure",
         "Sending failed: delivered to 0 of 1 recipient, 1 refused."},
        {"invalid skipped as asked",
         invalid,
         SendResult::Delivered,
         {"", "Delivered to 1 of 3 recipients in 1 message.", "Skipped as invalid: 2 (no-at-sign, two@@x.test)",
          "Sent email successfully."},
         "Sending email...OK",
         "Email sent: delivered to 1 of 3 recipients, 2 skipped as invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutcomeReport report = DescribeOutcome(c.summary, kSupport);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(ResultOf(c.summary), c.result);
        EXPECT_EQ(report.delivered, c.result == SendResult::Delivered);
        EXPECT_EQ(report.logTexts, c.logTexts);
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.shortStatus, c.shortStatus);
    }
    const std::string text = SendFailureText(kSupport);
    EXPECT_EQ(text.rfind("Failed to send email. Please check the SMTP settings", 0), 0u) << text;
    EXPECT_NE(text.find("<"), std::string::npos) << "the support address, between angle brackets";
    // The support sentence is worded as the failed message file's.
    EXPECT_EQ(text,
              "Failed to send email. Please check the SMTP settings. To get help, please contact "
              "<help@example.test> with the information above.");
    EXPECT_EQ(SendFailureText(""), "Failed to send email. Please check the SMTP settings.");

    // A control byte of an address or a reply never starts a line of its own.
    SendSummary hostile = nobody;
    hostile.refused = {{"a@x.test\r\n>>> 250 fake", "550\r\nOK"}};
    for (const std::string& line : DescribeOutcome(hostile, kSupport).logTexts)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(SendOutcome, ProgressTextForEachPhase) {
    SendProgress progress;
    progress.batch = 2;
    progress.batches = 4;
    progress.delivered = 95;
    progress.total = 300;
    progress.waitLeft = std::chrono::seconds(3);
    const std::pair<SendProgress::Phase, std::string> cases[] = {
        {SendProgress::Phase::Connecting, "batch 2 of 4, connecting; 95 of 300 delivered"},
        {SendProgress::Phase::Sending, "batch 2 of 4; 95 of 300 delivered"},
        {SendProgress::Phase::Pausing, "95 of 300 delivered; next connection in 3 s"},
        {SendProgress::Phase::WaitingToRetry, "batch 2 of 4 failed for now, retrying in 3 s; 95 of 300 delivered"},
    };
    for (const auto& [phase, text] : cases) {
        progress.phase = phase;
        EXPECT_EQ(ProgressText(progress), text);
    }
}

TEST(SendOutcome, ProgressOfPersonalMessagesCountsRecipientsDone) {
    SendProgress progress;
    progress.personal = true;
    progress.batch = 3;
    progress.done = 3;
    progress.delivered = 2;  // one refused
    progress.total = 10;
    progress.waitLeft = std::chrono::seconds(4);
    const std::pair<SendProgress::Phase, std::string> cases[] = {
        {SendProgress::Phase::Connecting, "message to recipient 4 of 10; 3 of 10 recipients done (2 delivered)"},
        {SendProgress::Phase::Sending, "3 of 10 recipients done (2 delivered)"},
        {SendProgress::Phase::Pausing, "3 of 10 recipients done (2 delivered); next message in 4 s"},
        {SendProgress::Phase::WaitingToRetry,
         "message to recipient 4 of 10 failed for now, retrying in 4 s; 3 of 10 recipients done (2 delivered)"},
    };
    for (const auto& [phase, text] : cases) {
        progress.phase = phase;
        EXPECT_EQ(ProgressText(progress), text);
    }
    EXPECT_EQ(ProgressPosition(progress), 3u);
    progress.personal = false;
    EXPECT_EQ(ProgressPosition(progress), 2u) << "a batch send's bar counts the delivered";
}

}  // namespace
}  // namespace quillpost::test
