#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "delivery/send_outcome.h"
#include "delivery/send_start.h"
#include "delivery/temporary_message_file.h"
#include "options/send_account.h"
#include "tests/smtp/session_harness.h"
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
    void SetRange(unsigned maximum) override { maximum_ = maximum; }
    void SetStep(int) override {}
    void SetPosition(int position) override { position_ = position; }
    void StepIt() override { ++position_; }
    unsigned maximum_ = 0;
    int position_ = -1;
};

// Runs the test with the temporary folder a folder of its own.
class SendJobSteps : public ::testing::Test {
protected:
    void SetUp() override { temporaryFolder_.emplace(kTemporaryFolderVariable, tmp.path().string().c_str()); }
    void TearDown() override { temporaryFolder_.reset(); }
    std::size_t TemporaryFiles() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp.path()), {}));
    }
    bool WaitForNoTemporaryFile() const {
        for (int i = 0; i < 500 && TemporaryFiles() != 0; ++i) std::this_thread::sleep_for(10ms);
        return TemporaryFiles() == 0;
    }
    MessageSpec Spec(ProgressTarget* progress = nullptr) const {
        MessageSpec spec;
        spec.sourcePath = source;
        spec.subject = fields.MailSubject;
        spec.from = fields.MailFrom;
        spec.to = fields.MailTo;
        spec.progress = progress;
        return spec;
    }

    TempDir tmp;
    TempDir dir;
    SettingsPlace settings;  // made before the temporary folder moves into tmp
    std::string source = dir.write("note.txt", "Hello,\nthe spring news.\n");
    MessageFields fields{0, source, "Spring", "Ann <ann@x.test>", "a@x.test, b@x.test", "A@X.test", "c@x.test"};

private:
    std::optional<ScopedEnvironment> temporaryFolder_;
};

TEST_F(SendJobSteps, TemporaryMessageFileIsPrivateNamedEmlAndGoesWithItsLastOwner) {
    CountingProgress progress;
    std::string error;
    std::shared_ptr<TemporaryMessageFile> file = WriteTemporaryMessage(MailType::Text, Spec(&progress), error);
    ASSERT_TRUE(file) << error;
    const std::filesystem::path path = file->path();
    EXPECT_EQ(path.parent_path(), tmp.path());
    EXPECT_EQ(path.filename().string().substr(0, 3), "EML");
    if (const std::optional<unsigned> bits = PermissionBits(path.string())) {
        EXPECT_EQ(*bits, 0600u);
    }
    EXPECT_NE(ReadFileBytes(path.string()).find("Subject: Spring\r\n"), std::string::npos);
    EXPECT_EQ(progress.position_, static_cast<int>(progress.maximum_));

    std::shared_ptr<TemporaryMessageFile> session = file;
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(path)) << "still held by the other owner";
    session.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    std::shared_ptr<TemporaryMessageFile> removed = TemporaryMessageFile::Create();
    ASSERT_TRUE(removed);
    removed->Remove();
    EXPECT_FALSE(std::filesystem::exists(removed->path()));
    removed->Remove();
}

TEST_F(SendJobSteps, FailedWriteLeavesNoFileAndGivesTheErrorText) {
    MessageSpec spec = Spec();
    spec.sourcePath = dir.file("missing.txt");
    std::string error;
    EXPECT_FALSE(WriteTemporaryMessage(MailType::Text, spec, error));
    EXPECT_EQ(error.rfind("Failed to create email.", 0), 0u) << error;
    EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(SendJobSteps, JobFromTheAccountDeliversAndKeepsTheHistory) {
    ScriptedSmtpServer server({});
    const std::string& hive = settings.location();
    const std::string sentFile = dir.write("SentEmails.txt", "old@x.test\r\n");

    SentHistory history = SentHistory::ForMessage(hive, sentFile, fields);
    EnvelopeResult envelope = BuildEnvelope(fields, history.SkippedAddressesPath(true));
    ASSERT_FALSE(envelope.problem || envelope.nobodyLeft);
    std::string error;
    std::shared_ptr<TemporaryMessageFile> message = WriteTemporaryMessage(MailType::Text, Spec(), error);
    ASSERT_TRUE(message) << error;
    const std::string messageBytes = ReadFileBytes(message->path());

    SmtpAccount account;
    account.SmtpServer = "127.0.0.1";
    account.SmtpPort = server.port();
    account.SrvReqSSL = 0;
    account.AuthName = "unused: no login asked";
    auto receiver = std::make_shared<CollectingReceiver>();
    SendJob job = NewSendJob(account, std::move(envelope.envelope), message, 1, sentFile, receiver);
    EXPECT_EQ(job.MessageFilePath, message->path());
    EXPECT_EQ(job.SrvReqAuth, 0);
    job.Timing = FastTiming();
    EXPECT_EQ(account.Security(), ConnectionSecurity::None);

    std::jthread session = StartSend(std::move(job), account.Security(), history);
    EXPECT_TRUE(LastSentRecordMatches(ReadLastSentRecord(hive), fields)) << "written as the session starts";
    session.join();
    EXPECT_EQ(receiver->outcome(), 1);
    EXPECT_EQ(ReadFileBytes(sentFile), "a@x.test\r\nb@x.test\r\nc@x.test\r\n") << "a new list for a new message";

    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_FALSE(connections[0].lines.empty());
    EXPECT_TRUE(IsHelloWithOurName(connections[0].lines[0])) << connections[0].lines[0];
    const std::vector<std::string> expected = {connections[0].lines[0], "MAIL FROM: <ann@x.test>",
                                               "RCPT TO: <a@x.test>",   "RCPT TO: <b@x.test>",
                                               "RCPT TO: <c@x.test>",   "DATA",
                                               "QUIT"};
    EXPECT_EQ(connections[0].lines, expected);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_EQ(connections[0].messages[0], messageBytes);

    // The outcome as the starter shows it; the file goes with the starter's copy.
    message->Remove();
    EXPECT_EQ(TemporaryFiles(), 0u);

    // The same message again: everybody was reached, nobody is left.
    SentHistory again = SentHistory::ForMessage(hive, sentFile, fields);
    EXPECT_TRUE(BuildEnvelope(fields, again.SkippedAddressesPath(true)).nobodyLeft);
}

TEST_F(SendJobSteps, CancelledSessionLetsGoOfTheMessageFileWithoutBeingWaitedFor) {
    ScriptedSmtpServer::Script script;
    script.greeting = ScriptedReply::Silent();
    ScriptedSmtpServer server(script);
    std::string error;
    std::shared_ptr<TemporaryMessageFile> message = WriteTemporaryMessage(MailType::Text, Spec(), error);
    ASSERT_TRUE(message) << error;
    SmtpAccount account;
    account.SmtpServer = "127.0.0.1";
    account.SmtpPort = server.port();
    auto receiver = std::make_shared<CollectingReceiver>();
    SendJob job = NewSendJob(account, BuildEnvelope(fields, "").envelope, message, 1, "", receiver);
    job.Timing = FastTiming();
    std::jthread session = StartSend(std::move(job), ConnectionSecurity::None, SentHistory::Declared(true, ""));
    ASSERT_TRUE(receiver->WaitForLine("<<< OK", 5000ms));

    // As the window cancels: stop, detach, drop its own copy.
    session.request_stop();
    session.detach();
    message.reset();
    EXPECT_TRUE(WaitForNoTemporaryFile());
    EXPECT_EQ(receiver->outcomeCount(), 0);
}

TEST(SendOutcome, TextsAndStatusForEachOutcome) {
    const OutcomeReport delivered = DescribeOutcome(1);
    EXPECT_TRUE(delivered.delivered);
    EXPECT_EQ(delivered.logTexts, std::vector<std::string>{"\r\nSent email successfully."});
    EXPECT_EQ(delivered.status, "Sending email...OK");
    for (int outcome : {0, 2, -1}) {
        const OutcomeReport failed = DescribeOutcome(outcome);
        EXPECT_FALSE(failed.delivered);
        ASSERT_EQ(failed.logTexts.size(), 2u);
        EXPECT_EQ(failed.logTexts[0], "");
        EXPECT_EQ(failed.logTexts[1], SendFailureText());
        EXPECT_EQ(failed.status, "Sending email...Failure");
    }
    const std::string text = SendFailureText();
    EXPECT_EQ(text.rfind("Failed to sent email. Please check the SMTP settings", 0), 0u) << text;
    EXPECT_NE(text.find("<"), std::string::npos) << "the support address, between angle brackets";
}

}  // namespace
}  // namespace quillpost::test
