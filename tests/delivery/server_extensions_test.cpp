#include <gtest/gtest.h>

#include "delivery/server_extensions.h"
#include "mime/base64.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/test_certificates.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedReply;
using Script = ScriptedSmtpServer::Script;

bool SawVerb(const ScriptedConnection& connection, const std::string& verb) {
    for (const std::string& line : connection.lines)
        if (line.rfind(verb, 0) == 0) return true;
    return false;
}

std::function<std::optional<Reply>(const ScriptedCommand&)> On(std::string verb, Reply reply) {
    return [verb, reply](const ScriptedCommand& c) -> std::optional<Reply> {
        if (c.verb == verb) return reply;
        return std::nullopt;
    };
}

TEST(EhloReply, KeywordsTheSessionUses) {
    struct Case {
        std::vector<std::string> lines;
        bool startTls, pipelining, authListed, login, plain;
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {
        {{"250-mx.example", "250-PIPELINING", "250-SIZE 10240000", "250-STARTTLS", "250-AUTH PLAIN LOGIN",
          "250 8BITMIME"},
         true,
         true,
         true,
         true,
         true,
         10240000},
        {{"250-mx", "250-auth=login plain", "250 starttls"}, true, false, true, true, true, std::nullopt},
        {{"250-mx", "250-AUTH PLAIN XOAUTH2", "250 SIZE"}, false, false, true, false, true, std::nullopt},
        {{"250-mx", "250 SIZE 0"}, false, false, false, false, false, std::nullopt},
        {{"250-mx", "250 SIZE 12x"}, false, false, false, false, false, std::nullopt},
        // The first line names the server, whatever it says.
        {{"250 STARTTLS PIPELINING"}, false, false, false, false, false, std::nullopt},
        {{"250-mx", "250-PIPELININGX", "250 AUTH CRAM-MD5"}, false, false, true, false, false, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines.back());
        ServerExtensions found = ParseEhloReply(test.lines);
        EXPECT_EQ(found.startTls, test.startTls);
        EXPECT_EQ(found.pipelining, test.pipelining);
        EXPECT_EQ(found.authListed, test.authListed);
        EXPECT_EQ(found.authLogin, test.login);
        EXPECT_EQ(found.authPlain, test.plain);
        EXPECT_EQ(found.sizeLimit, test.size);
    }
}

class ServerFeatures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }

    static Script StartTlsScript(const std::string& leaf = "ip") {
        Script script;
        script.certFile = certificates->Cert(leaf);
        script.keyFile = certificates->Key(leaf);
        script.startTls = true;
        return script;
    }

    SendJob AuthJob(int port, std::vector<std::string> recipients) const {
        SendJob job = MakeJob(port, std::move(recipients), message_);
        job.srvReqAuth = 1;
        job.authName = "user";
        job.authPass = "pa55word";
        job.extraCaFile = certificates->Ca();
        job.sentFilePath = sentFile_;
        return job;
    }

    static TestCertificates* certificates;
    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", "Subject: features\r\n\r\nbody line\r\n");
    std::string sentFile_ = dir_.File("SentEmails.txt");
};

TestCertificates* ServerFeatures::certificates = nullptr;

TEST_F(ServerFeatures, StartTlsOfferedIsUsedOnEveryConnectionBeforeTheLogin) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Script script = StartTlsScript(std::string(host) == "localhost" ? "localhost" : "ip");
        // A server that takes one message per connection: the second goes over a new one.
        script.onCommand = On(".", Reply::CloseAfter("250 2.0.0 Ok: queued\r\n"));
        ScriptedSmtpServer server(script);
        SendJob job = AuthJob(server.Port(), NumberedRecipients(100));
        job.smtpServer = host;

        SessionResult result = RunSession(job, ConnectionSecurity::StartTls);
        EXPECT_EQ(result.outcome, 1);
        const auto connections = server.Connections();
        ASSERT_EQ(connections.size(), 2u);
        for (const ScriptedConnection& connection : connections) {
            EXPECT_TRUE(connection.tlsStarted);
            EXPECT_EQ(connection.serverName, std::string(host) == "localhost" ? "localhost" : "");
            // EHLO and STARTTLS in the clear; EHLO again and everything else over TLS.
            EXPECT_EQ(connection.commandsBeforeTls, 2);
            ASSERT_GE(connection.lines.size(), 4u);
            EXPECT_TRUE(IsHelloWithOurName(connection.lines[0]));
            EXPECT_EQ(connection.lines[1], "STARTTLS");
            EXPECT_EQ(connection.lines[2], connection.lines[0]);
            EXPECT_EQ(connection.lines[3], "AUTH LOGIN");
            EXPECT_EQ(connection.messages.size(), 1u);
        }
        EXPECT_TRUE(result.HasContaining("<<< TLS started (TLSv1."));
    }
}

TEST_F(ServerFeatures, StartTlsThatCannotBeHadStopsBeforeTheLogin) {
    struct Case {
        const char* name;
        Script script;
        std::string host;
        std::string logLine;  // the line that says why
    };
    Script notOffered = StartTlsScript();
    notOffered.offerStartTls = false;
    Script refused = StartTlsScript();
    refused.onCommand = On("STARTTLS", Reply::Line("454 4.7.0 TLS not available due to local problem"));
    Script plainOnly;  // no certificate at all: STARTTLS is neither offered nor known
    const Case cases[] = {
        {"not offered", notOffered, "127.0.0.1", "--- The server does not offer STARTTLS: stopped before the login."},
        {"plain server", plainOnly, "127.0.0.1", "--- The server does not offer STARTTLS: stopped before the login."},
        {"refused", refused, "127.0.0.1", ">>> 454 4.7.0 TLS not available due to local problem"},
        {"untrusted certificate", StartTlsScript("untrusted"), "127.0.0.1",
         "--- TLS handshake failed: the server's certificate is not accepted (unable to get local issuer "
         "certificate)."},
        {"certificate for another name", StartTlsScript("other-name"), "127.0.0.1",
         "--- TLS handshake failed: the server's certificate is not accepted (IP address mismatch)."},
        {"wrong host name", StartTlsScript("other-name"), "localhost",
         "--- TLS handshake failed: the server's certificate is not accepted (hostname mismatch)."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSmtpServer server(test.script);
        SendJob job = AuthJob(server.Port(), {"one@example.test"});
        job.smtpServer = test.host;

        SessionResult result = RunSession(job, ConnectionSecurity::StartTls);
        EXPECT_EQ(result.outcome, 0);
        EXPECT_TRUE(result.Has(test.logLine)) << ::testing::PrintToString(result.lines);
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        const ScriptedConnection connection = server.Connections()[0];
        for (const char* verb : {"AUTH", "MAIL", "RCPT", "DATA"}) EXPECT_FALSE(SawVerb(connection, verb)) << verb;
        EXPECT_FALSE(result.HasContaining("pa55word"));
        EXPECT_FALSE(std::filesystem::exists(sentFile_));
    }
}

TEST_F(ServerFeatures, ReplyInjectedBeforeTheHandshakeIsDiscarded) {
    Script script = StartTlsScript();
    // A man in the middle's extra lines after the go-ahead: were they read over
    // TLS as the EHLO reply, the session would choose AUTH PLAIN.
    script.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
        if (c.verb == "STARTTLS") return Reply{"220 2.0.0 Ready\r\n250-injected\r\n250 AUTH PLAIN\r\n"};
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    SessionResult result = RunSession(AuthJob(server.Port(), {"one@example.test"}), ConnectionSecurity::StartTls);

    EXPECT_EQ(result.outcome, 1);
    EXPECT_TRUE(result.Has("--- 30 bytes received before the TLS handshake were discarded."))
        << ::testing::PrintToString(result.lines);
    EXPECT_FALSE(result.HasContaining("injected"));
    const ScriptedConnection connection = server.Connections()[0];
    ASSERT_GE(connection.lines.size(), 4u);
    EXPECT_EQ(connection.lines[3], "AUTH LOGIN");
}

// In the clear PLAIN only where LOGIN is not offered; over TLS PLAIN (one
// round trip with its initial response) wherever it is offered.
TEST_F(ServerFeatures, AuthPlainOverTlsWhereverOfferedInTheClearOnlyWithoutLogin) {
    struct Case {
        std::vector<std::string> keywords;
        bool plain;
        bool plainOverTls;
    };
    const Case cases[] = {
        {{"AUTH LOGIN PLAIN"}, false, true},
        {{"AUTH PLAIN LOGIN"}, false, true},
        {{}, false, false},
        {{"AUTH CRAM-MD5"}, false, false},
        {{"AUTH PLAIN"}, true, true},
        {{"AUTH=PLAIN", "AUTH PLAIN XOAUTH2"}, true, true},
        {{"AUTH LOGIN"}, false, false},
    };
    const std::string plainCredentials = Base64Encode(std::string("\0user\0pa55word", 14));
    for (const ConnectionSecurity security : {ConnectionSecurity::None, ConnectionSecurity::StartTls}) {
        for (const Case& test : cases) {
            const bool tls = security == ConnectionSecurity::StartTls;
            SCOPED_TRACE(::testing::PrintToString(test.keywords) + (tls ? " over STARTTLS" : " in the clear"));
            Script script = tls ? StartTlsScript() : Script{};
            script.ehloKeywords = test.keywords;
            ScriptedSmtpServer server(script);
            SessionResult result = RunSession(AuthJob(server.Port(), {"one@example.test"}), security);

            EXPECT_EQ(result.outcome, 1);
            const ScriptedConnection connection = server.Connections()[0];
            const std::size_t auth = tls ? 3 : 1;  // after EHLO, STARTTLS and EHLO again
            ASSERT_GT(connection.lines.size(), auth);
            if (tls ? test.plainOverTls : test.plain) {
                EXPECT_EQ(connection.lines[auth], "AUTH PLAIN " + plainCredentials);
                EXPECT_TRUE(result.Has("<<< AUTH PLAIN ********\r\n"));
            } else {
                EXPECT_EQ(connection.lines[auth], "AUTH LOGIN");
            }
            for (const std::string& secret : {std::string("pa55word"), plainCredentials, Base64Encode("pa55word")})
                EXPECT_FALSE(result.HasContaining(secret)) << secret;
        }
    }
}

TEST_F(ServerFeatures, MessageLargerThanTheServersSizeStopsBeforeMailFrom) {
    const auto size = std::filesystem::file_size(message_);  // 37 bytes
    struct Case {
        std::string keyword;
        bool sent;
    };
    const Case cases[] = {
        {"SIZE " + std::to_string(size - 1), false},
        {"SIZE " + std::to_string(size), true},
        {"SIZE 0", true},  // no limit
        {"SIZE", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keyword);
        Script script;
        script.ehloKeywords = {"AUTH LOGIN", test.keyword};
        ScriptedSmtpServer server(script);
        SessionResult result = RunSession(AuthJob(server.Port(), {"one@example.test"}), ConnectionSecurity::None);

        EXPECT_EQ(result.outcome, test.sent ? 1 : 0);
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        const ScriptedConnection connection = server.Connections()[0];
        EXPECT_EQ(SawVerb(connection, "MAIL"), test.sent);
        if (!test.sent) {
            EXPECT_TRUE(result.Has("--- The message is " + std::to_string(size) + " bytes, larger than the " +
                                   std::to_string(size - 1) + " bytes the server accepts: not sent."));
            EXPECT_EQ(connection.lines.back(), "QUIT");
        }
    }
}

TEST_F(ServerFeatures, ConnectionTestNamesTheStepThatFailedWithTheServersWords) {
    struct Case {
        const char* name;
        Script script;
        ConnectionSecurity security;
        bool auth;
        bool closedPort;
        std::string verdict;  // a prefix of it
        bool accepted;
    };
    Script greeting;
    greeting.greeting = Reply::Line("554 5.3.2 mx busy");
    Script ehlo;
    ehlo.onCommand = On("EHLO", Reply::Line("554 5.7.1 not you"));
    Script helo;  // EHLO unknown: HELO in its place
    helo.onCommand = [](const ScriptedCommand& c) -> std::optional<Reply> {
        if (c.verb == "EHLO") return Reply::Line("502 5.5.2 Error: command not recognized");
        if (c.verb == "HELO") return Reply::Line("501 5.5.4 bad HELO");
        return std::nullopt;
    };
    Script heloAccepted;
    heloAccepted.onCommand = On("EHLO", Reply::Line("500 5.5.1 unknown command"));
    Script login;
    login.onCommand = On("AUTH-PASS", Reply::Line("535 5.7.8 Error: authentication failed"));
    Script plainLogin;
    plainLogin.ehloKeywords = {"AUTH PLAIN"};
    plainLogin.onCommand = On("AUTH", Reply::Line("535 5.7.8 bad PLAIN"));
    Script notOffered = StartTlsScript();
    notOffered.offerStartTls = false;
    Script refused = StartTlsScript();
    refused.onCommand = On("STARTTLS", Reply::Line("454 4.7.0 TLS not available"));
    Script implicitTls;
    implicitTls.certFile = certificates->Cert("ip");
    implicitTls.keyFile = certificates->Key("ip");
    Script implicitUntrusted;
    implicitUntrusted.certFile = certificates->Cert("untrusted");
    implicitUntrusted.keyFile = certificates->Key("untrusted");
    const Case cases[] = {
        {"accepted login",
         {},
         ConnectionSecurity::None,
         true,
         false,
         "Test passed: the server accepts this login.",
         true},
        {"accepted login over STARTTLS", StartTlsScript(), ConnectionSecurity::StartTls, true, false,
         "Test passed: the server accepts this login.", true},
        {"accepted login over TLS", implicitTls, ConnectionSecurity::Tls, true, false,
         "Test passed: the server accepts this login.", true},
        {"no login",
         {},
         ConnectionSecurity::None,
         false,
         false,
         "Test passed: the server accepts the connection (no login was tried).",
         true},
        {"closed port",
         {},
         ConnectionSecurity::None,
         true,
         true,
         "Connection failed: could not connect to 127.0.0.1:1 (the connection was refused).",
         false},
        {"greeting", greeting, ConnectionSecurity::None, true, false, "Greeting failed: 554 5.3.2 mx busy", false},
        {"EHLO", ehlo, ConnectionSecurity::None, true, false, "EHLO failed: 554 5.7.1 not you", false},
        {"HELO after an unknown EHLO", heloAccepted, ConnectionSecurity::None, false, false,
         "Test passed: the server accepts the connection (no login was tried).", true},
        {"HELO", helo, ConnectionSecurity::None, false, false, "HELO failed: 501 5.5.4 bad HELO", false},
        {"STARTTLS not offered", notOffered, ConnectionSecurity::StartTls, true, false,
         "STARTTLS failed: the server does not offer STARTTLS.", false},
        {"STARTTLS refused", refused, ConnectionSecurity::StartTls, true, false,
         "STARTTLS failed: 454 4.7.0 TLS not available", false},
        {"STARTTLS untrusted", StartTlsScript("untrusted"), ConnectionSecurity::StartTls, true, false,
         "TLS failed: the server's certificate is not accepted (unable to get local issuer certificate).", false},
        {"implicit TLS untrusted", implicitUntrusted, ConnectionSecurity::Tls, true, false,
         "TLS failed: the server's certificate is not accepted (unable to get local issuer certificate).", false},
        {"implicit TLS to a plain server", {}, ConnectionSecurity::Tls, true, false, "TLS failed: ", false},
        {"login", login, ConnectionSecurity::None, true, false, "Login failed: 535 5.7.8 Error: authentication failed",
         false},
        {"PLAIN login", plainLogin, ConnectionSecurity::None, true, false, "Login failed: 535 5.7.8 bad PLAIN", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSmtpServer server(test.script);
        SendJob job = AuthJob(test.closedPort ? 1 : server.Port(), {});
        job.srvReqAuth = test.auth ? 1 : 0;
        auto receiver = std::make_shared<CollectingReceiver>();
        job.notifyReceiver = receiver;

        ConnectionTestReport result = TestServerConnection({}, job, test.security);
        EXPECT_EQ(result.VerdictText().substr(0, test.verdict.size()), test.verdict) << result.VerdictText();
        EXPECT_EQ(result.verdict.has_value(), test.accepted);
        EXPECT_EQ(result.log, receiver->Lines());
        EXPECT_EQ(receiver->OutcomeCount(), 0) << "a test has no send summary";
        ASSERT_FALSE(result.log.empty());
        EXPECT_EQ(result.log.front(), "<<< Initiating...");
        if (test.accepted) {
            EXPECT_EQ(result.log.back().substr(0, 7), ">>> 221");
        }
        if (test.closedPort) continue;
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        for (const char* verb : {"MAIL", "RCPT", "DATA"}) EXPECT_FALSE(SawVerb(server.Connections()[0], verb));
    }
}

TEST_F(ServerFeatures, ConnectionTestWithIncompleteSettingsConnectsNowhere) {
    SendJob job;
    job.srvReqAuth = 1;
    job.smtpServer = "127.0.0.1";
    ConnectionTestReport result = TestServerConnection({}, job, ConnectionSecurity::None);
    EXPECT_FALSE(result.verdict.has_value());
    EXPECT_EQ(result.VerdictText(), "The settings are incomplete: the account name is empty.");
    EXPECT_EQ(result.log,
              (std::vector<std::string>{"<<< Initiating...", "<<< Parameters error. Please check SMTP settings."}));
}

}  // namespace
}  // namespace quillpost::test
