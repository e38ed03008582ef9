#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/delivery/session_harness.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

// Each recipient's message names them, so the test sees which one went where.
class NamedMessages final : public PersonalMessages {
public:
    explicit NamedMessages(std::vector<std::string> recipients) : recipients_(std::move(recipients)) {}
    void MessageFor(std::size_t index, std::string& message) const override {
        message = "To: " + recipients_.at(index) + "\r\nSubject: yours\r\n\r\n.Dear " + recipients_.at(index) + "\r\n" +
                  std::string(70000, 'x') + "\r\n";
    }

private:
    std::vector<std::string> recipients_;
};

std::vector<std::string> Delivered(const ScriptedSmtpServer& server) {
    std::vector<std::string> all;
    for (const ScriptedConnection& connection : server.Connections())
        for (const auto& to : connection.deliveredTo) all.insert(all.end(), to.begin(), to.end());
    return all;
}

// One transaction a recipient, each with its own message, over one
// connection; a refused one is named and the rest go on; the sent file holds every delivered address.
TEST(PersonalMessages, OneTransactionAndOneMessageForEachRecipient) {
    const TempDir dir;
    ScriptedSmtpServer::Script script;
    script.onCommand = [](const ScriptedCommand& command) -> std::optional<ScriptedReply> {
        if (command.verb == "RCPT" && command.line.find("r3@") != std::string::npos)
            return ScriptedReply::Line("550 5.1.1 no such user");
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    const std::vector<std::string> recipients = NumberedRecipients(5);
    SendJob job = MakeJob(server.Port(), recipients, "");
    job.messages = std::make_shared<NamedMessages>(recipients);
    job.sentFilePath = dir.File("sent.txt");
    job.timing.batchPause = std::chrono::milliseconds(0);

    const SessionResult result = RunSession(job);
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->delivered, 4u);
    EXPECT_EQ(result.summary->messages, 4u);
    ASSERT_EQ(result.summary->refused.size(), 1u);
    EXPECT_EQ(result.summary->refused[0].address, "r3@example.test");
    EXPECT_EQ(Delivered(server),
              (std::vector<std::string>{"r1@example.test", "r2@example.test", "r4@example.test", "r5@example.test"}));
    // Many transactions on one connection, RSET between them.
    EXPECT_EQ(server.Connections().size(), 1u);
    std::vector<std::string> messages;
    for (const ScriptedConnection& connection : server.Connections())
        messages.insert(messages.end(), connection.messages.begin(), connection.messages.end());
    ASSERT_EQ(messages.size(), 4u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string address = Delivered(server)[i];
        EXPECT_EQ(messages[i].substr(0, 4 + address.size() + 2), "To: " + address + "\r\n");
        EXPECT_NE(messages[i].find("\r\n..Dear " + address + "\r\n"), std::string::npos) << "dot-stuffed";
    }
    EXPECT_EQ(ReadFileBytes(dir.File("sent.txt")),
              "r1@example.test\r\nr2@example.test\r\nr4@example.test\r\nr5@example.test\r\n");
    // No batch countdown between personal messages when no pause is set.
    EXPECT_FALSE(result.Has("<<< Wait a while...\r\n"));
}

}  // namespace
}  // namespace quillpost::test
