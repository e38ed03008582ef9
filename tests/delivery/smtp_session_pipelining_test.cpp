#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/delivery/session_harness.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using Reply = ScriptedReply;

// Whether the server refuses a RCPT: its transaction, its index in the transaction and the address.
using Refusal = std::function<bool(int transaction, int rcptIndex, const std::string& address)>;

const std::string kTooMany = "452 4.5.3 Error: too many recipients";
const std::string kBareRefusal = "550 Requested action not taken: mailbox unavailable";

struct SendRecord {
    std::optional<int> outcome;
    std::string sentFile;                   // SentEmails.txt as written
    std::map<std::string, int> deliveries;  // how often each address got the message
    std::vector<int> recipientsPerMessage;
    SessionResult session;
    std::vector<ScriptedConnection> connections;
};

class Pipelining : public ::testing::Test {
protected:
    SendRecord Send(bool offered, int recipients, const Refusal& refuse, const std::string& refusal = kTooMany) {
        ScriptedSmtpServer::Script script;
        script.ehloKeywords = {"AUTH LOGIN"};
        if (offered) script.ehloKeywords.push_back("PIPELINING");
        script.onCommand = [refuse, refusal](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb != "RCPT") return std::nullopt;
            const std::string address = c.line.substr(c.line.find('<') + 1, c.line.find('>') - c.line.find('<') - 1);
            if (refuse && refuse(c.transaction, c.rcptInTransaction, address)) return Reply::Line(refusal);
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        const std::string sent = dir_.File(offered ? "sent-pipelined.txt" : "sent-one-by-one.txt");
        SendJob job = MakeJob(server.Port(), NumberedRecipients(recipients), message_);
        job.srvReqAuth = 1;
        job.authName = "user";
        job.authPass = "secret";
        job.sentFilePath = sent;

        SendRecord run;
        run.session = RunSession(job, ConnectionSecurity::None);
        run.outcome = run.session.outcome;
        run.sentFile = ReadFileBytes(sent);
        run.connections = server.Connections();
        for (const ScriptedConnection& connection : run.connections)
            for (const auto& transaction : connection.deliveredTo) {
                run.recipientsPerMessage.push_back(static_cast<int>(transaction.size()));
                for (const std::string& address : transaction) ++run.deliveries[address];
            }
        return run;
    }

    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", "Subject: pipelined\r\n\r\nbody\r\n");
};

TEST_F(Pipelining, AllAcceptedNamesEachTransactionsRecipientsTogether) {
    SendRecord run = Send(true, 250, nullptr);
    EXPECT_EQ(run.outcome, 1);
    EXPECT_EQ(run.recipientsPerMessage, (std::vector<int>{95, 95, 60}));
    EXPECT_EQ(run.deliveries.size(), 250u);
    // MAIL FROM, every RCPT TO and DATA of the first transaction are logged as sent before any reply to them.
    const auto& lines = run.session.lines;
    const auto mail = std::find(lines.begin(), lines.end(), "<<< MAIL FROM: <sender@example.test>\r\n");
    ASSERT_NE(mail, lines.end());
    for (int i = 1; i <= 95; ++i) {
        EXPECT_EQ(*(mail + i), "<<< RCPT TO: <r" + std::to_string(i) + "@example.test>\r\n");
    }
    EXPECT_EQ(*(mail + 96), "<<< DATA\r\n");
    EXPECT_EQ(*(mail + 97), ">>> 250 2.1.0 Ok");
    EXPECT_EQ(*(mail + 98), ">>> 250 2.1.5 Ok");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ">>> 250 2.1.5 Ok"), 250);
}

TEST_F(Pipelining, RecordsAndDeliversWhatOneByOneDoesForTheSameReplies) {
    auto address = [](const char* wanted) { return [wanted](int, int, const std::string& a) { return a == wanted; }; };
    struct Case {
        const char* name;
        int recipients;
        Refusal refuse;
        std::string refusal;
        std::vector<int> perMessage;  // as both give it; empty: not fixed here
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"an unknown address while few are accepted in the first transaction",
         120,
         address("r5@example.test"),
         "550 5.1.1 User unknown",
         {95, 24},
         {"r5@example.test"}},
        {"the server's recipient limit in the first transaction",
         100,
         [](int, int index, const std::string&) { return index >= 40; },
         kTooMany,
         {40, 40, 20},
         {}},
        {"an unstated limit in the first transaction: restart below it",
         100,
         [](int, int index, const std::string&) { return index >= 40; },
         kBareRefusal,
         {37, 37, 26},
         {}},
        {"the limit appearing in a later transaction",
         250,
         [](int transaction, int index, const std::string&) { return transaction == 1 && index >= 50; },
         kTooMany,
         {95, 50, 50, 50, 5},
         {}},
        {"a bare refusal in the middle of a later transaction",
         250,
         address("r150@example.test"),
         kBareRefusal,
         {95, 54, 95, 5},
         {"r150@example.test"}},
        {"a refusal in a later batch followed by exactly one acceptance",
         250,
         address("r189@example.test"),
         kBareRefusal,
         {95, 93, 61},
         {"r189@example.test"}},
        {"the last of the list refused in a later transaction",
         120,
         address("r120@example.test"),
         kBareRefusal,
         {95, 24},
         {"r120@example.test"}},
        {"a refusal right after the 10th acceptance",
         120,
         address("r11@example.test"),
         kBareRefusal,
         {95, 24},
         {"r11@example.test"}},
        {"a refusal right after the 11th acceptance",
         120,
         address("r12@example.test"),
         kBareRefusal,
         {},
         {"r12@example.test"}},
        {"a refusal right after the 10th acceptance of a later transaction",
         250,
         address("r106@example.test"),
         kBareRefusal,
         {95, 95, 59},
         {"r106@example.test"}},
        {"a refusal right after the 11th acceptance of a later transaction",
         250,
         address("r107@example.test"),
         kBareRefusal,
         {95, 11, 95, 48},
         {"r107@example.test"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SendRecord oneByOne = Send(false, test.recipients, test.refuse, test.refusal);
        SendRecord pipelined = Send(true, test.recipients, test.refuse, test.refusal);
        if (!test.perMessage.empty()) {
            EXPECT_EQ(oneByOne.recipientsPerMessage, test.perMessage);
            EXPECT_EQ(pipelined.recipientsPerMessage, test.perMessage);
        }
        EXPECT_EQ(pipelined.recipientsPerMessage, oneByOne.recipientsPerMessage);
        for (const SendRecord* run : {&oneByOne, &pipelined}) {
            EXPECT_EQ(run->outcome, test.refused.empty() ? 1 : 0);
            ASSERT_TRUE(run->session.summary);
            std::vector<std::string> refused;
            for (const RefusedRecipient& r : run->session.summary->refused) refused.push_back(r.address);
            EXPECT_EQ(refused, test.refused);
            EXPECT_EQ(run->session.summary->delivered, test.recipients - test.refused.size());
            EXPECT_EQ(run->deliveries.size(), test.recipients - test.refused.size());
        }
        EXPECT_EQ(pipelined.sentFile, oneByOne.sentFile);
        EXPECT_EQ(pipelined.deliveries, oneByOne.deliveries);
        for (const auto& [address, times] : pipelined.deliveries) EXPECT_EQ(times, 1) << address;
    }
}

TEST_F(Pipelining, RefusalFollowedByAcceptancesResetsTheTransaction) {
    // r150 opens the next transaction, as one by one: the recipients named
    // after it were accepted, so the transaction starts again one by one. The
    // server had taken the group's DATA already: that connection is closed and
    // the transaction sent again on a new one, DATA after the replies from then on.
    SendRecord run = Send(
        true, 250, [](int, int, const std::string& a) { return a == "r150@example.test"; }, kBareRefusal);
    ASSERT_GE(run.connections.size(), 2u);
    const auto& second = run.connections[1].lines;
    const auto reset = std::find(second.begin(), second.end(), "RSET");
    ASSERT_NE(reset, second.end());
    EXPECT_EQ(*(reset + 1), "MAIL FROM: <sender@example.test>");
    const auto data = std::find(reset, second.end(), "DATA");
    EXPECT_EQ(std::count_if(reset, data, [](const std::string& l) { return l.rfind("RCPT", 0) == 0; }), 55);
    EXPECT_TRUE(run.session.Has("--- Recipients after a refused one were accepted: naming them again one by one."));
    const auto next = std::find(data, second.end(), "MAIL FROM: <sender@example.test>");
    ASSERT_NE(next, second.end());
    EXPECT_EQ(*(next + 1), "RCPT TO: <r150@example.test>");
}

}  // namespace
}  // namespace quillpost::test
