#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "platform/socket.h"
#include "platform/text.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/test_certificates.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/system_trust.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

class SslSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }

    ScriptedSmtpServer::Script TlsScript(const std::string& leaf) const {
        ScriptedSmtpServer::Script script;
        script.certFile = certificates->Cert(leaf);
        script.keyFile = certificates->Key(leaf);
        return script;
    }

    static TestCertificates* certificates;
    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", "Subject: secure\r\n\r\n.dot line\r\n");
};

TestCertificates* SslSession::certificates = nullptr;

TEST_F(SslSession, TrustedCertificateForTheServerNameSucceeds) {
    struct Case {
        const char* name;
        const char* leaf;
        const char* host;
        bool trustThroughSystem;
        std::string serverName;  // SNI: for host names only
    };
    const Case cases[] = {
        {"IPv4 address", "ip", "127.0.0.1", false, ""},
        {"host name", "localhost", "localhost", false, "localhost"},
        {"trusted through the system's store", "ip", "127.0.0.1", true, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSmtpServer::Script script = TlsScript(test.leaf);
        // One message per connection: the second batch gets a new connection with its own handshake.
        script.onCommand = [](const ScriptedCommand& c) -> std::optional<ScriptedReply> {
            if (c.verb == ".") return ScriptedReply::CloseAfter("250 2.0.0 Ok: queued\r\n");
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), NumberedRecipients(100), message_);
        job.smtpServer = test.host;
        std::optional<ScopedSystemTrust> trust;
        if (test.trustThroughSystem) {
            trust.emplace(certificates->Ca());
            ASSERT_TRUE(trust->Trusted());
        } else {
            job.extraCaFile = certificates->Ca();
        }

        SessionResult result = RunSession(job, true);
        trust.reset();
        std::string log;
        for (const std::string& line : result.lines) log += line + "\n";
        EXPECT_EQ(result.outcome, 1) << log;
        auto connections = server.Connections();
        ASSERT_EQ(connections.size(), 2u);
        for (const ScriptedConnection& connection : connections) {
            EXPECT_FALSE(connection.handshakeFailed);
            EXPECT_EQ(connection.serverName, test.serverName);
            ASSERT_EQ(connection.messages.size(), 1u);
            EXPECT_EQ(connection.messages[0], "Subject: secure\r\n\r\n..dot line\r\n");
        }
    }
}

TEST_F(SslSession, LogHoldsTheSameLinesAsAPlainSession) {
    ScriptedSmtpServer secureServer(TlsScript("ip"));
    ScriptedSmtpServer plainServer({});
    SendJob secureJob = MakeJob(secureServer.Port(), {"one@example.test"}, message_);
    secureJob.extraCaFile = certificates->Ca();
    secureJob.srvReqAuth = 1;
    secureJob.authName = "user";
    secureJob.authPass = "secret";
    SendJob plainJob = secureJob;
    plainJob.smtpPort = plainServer.Port();

    SessionResult secure = RunSession(secureJob, true);
    SessionResult plain = RunSession(plainJob, false);
    ASSERT_EQ(secure.lines.size(), plain.lines.size());
    for (std::size_t i = 0; i < plain.lines.size(); ++i)
        if (i != 1) {  // line 1 names the port
            EXPECT_EQ(secure.lines[i], plain.lines[i]);
        }
    EXPECT_EQ(secure.outcome, 1);
}

TEST_F(SslSession, FailedVerificationFailsTheGreetingBeforeAnyCommand) {
    struct Case {
        const char* name;
        const char* leaf;  // empty: a plain server on the secure port
        const char* host;
        std::string reason;  // the start of the log's last line
    };
    const std::string rejected = "--- TLS handshake failed: the server's certificate is not accepted (";
    const Case cases[] = {
        {"not issued by a trusted root", "untrusted", "127.0.0.1", rejected + "unable to get local issuer"},
        {"issued for another name", "other-name", "127.0.0.1", rejected + "IP address mismatch)."},
        {"host name certificate for an address", "localhost", "127.0.0.1", rejected + "IP address mismatch)."},
        {"expired", "expired", "127.0.0.1", rejected + "certificate has expired)."},
        {"plain server on the secure port", "", "127.0.0.1", "--- TLS handshake failed: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSmtpServer server(*test.leaf ? TlsScript(test.leaf) : ScriptedSmtpServer::Script{});
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
        job.smtpServer = test.host;
        job.extraCaFile = certificates->Ca();
        job.sentFilePath = dir_.File("SentEmails.txt");

        SessionResult result = RunSession(job, true);
        ASSERT_EQ(result.lines.size(), 4u) << ::testing::PrintToString(result.lines);
        EXPECT_EQ(std::vector<std::string>(result.lines.begin(), result.lines.begin() + 3),
                  (std::vector<std::string>{
                      "<<< Initiating...",
                      "<<< Connecting to " + std::string(test.host) + ":" + std::to_string(server.Port()) + "...",
                      "<<< OK"}));
        // The real reason, as STARTTLS gives it.
        EXPECT_EQ(result.lines[3].rfind(test.reason, 0), 0u) << result.lines[3];
        EXPECT_EQ(result.summary->failure.rfind("TLS failed: ", 0), 0u) << result.summary->failure;
        EXPECT_EQ(result.outcome, 0);
        EXPECT_LT(result.elapsed, 3000ms) << "refused at once, not after a timeout";
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        const auto connections = server.Connections();
        for (const std::string& line : connections[0].lines)
            for (const char* verb : {"HELO", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"})
                EXPECT_EQ(line.find(verb), std::string::npos) << line;
        EXPECT_FALSE(std::filesystem::exists(job.sentFilePath));
    }
}

// Certificates for host names, over both ways into TLS. Every name of the test
// domain resolves to 127.0.0.1 here; the session still checks the certificate
// against the name it was given.
TEST_F(SslSession, HostNamesAreMatchedAsTheWebMatchesThem) {
    struct Case {
        const char* name;
        const char* leaf;
        const char* host;
        bool accepted;
        const char* reason;  // why it is refused
    };
    const Case cases[] = {
        {"exact name", "mail-name", "mail.example.test", true, ""},
        {"wildcard", "wildcard", "mail.example.test", true, ""},
        {"wildcard with capitals in the name", "wildcard", "MAIL.Example.TEST", true, ""},
        {"wildcard covers one label only", "wildcard", "deep.mail.example.test", false, "hostname mismatch"},
        {"wildcard does not cover the domain itself", "wildcard", "example.test", false, "hostname mismatch"},
        {"partial wildcard refused", "partial-wildcard", "mail.example.test", false, "hostname mismatch"},
        {"wrong name", "mail-name", "smtp.example.test", false, "hostname mismatch"},
        {"IP address in a DNS name", "ip-as-name", "127.0.0.1", false, "IP address mismatch"},
    };
    for (const ConnectionSecurity security : {ConnectionSecurity::Tls, ConnectionSecurity::StartTls}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(security == ConnectionSecurity::Tls ? "implicit TLS: " : "STARTTLS: ") +
                         test.name);
            ScriptedSmtpServer::Script script = TlsScript(test.leaf);
            script.startTls = security == ConnectionSecurity::StartTls;
            ScriptedSmtpServer server(script);
            SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
            job.smtpServer = test.host;
            job.extraCaFile = certificates->Ca();
            job.srvReqAuth = 1;
            job.authName = "user";
            job.authPass = "pa55word";
            std::vector<std::string> resolved;
            job.resolveHost = [&resolved](const std::string& host) -> std::optional<std::uint32_t> {
                resolved.push_back(host);
                return ResolveIpv4("127.0.0.1");
            };

            // The connection test runs the same steps as a send up to the login, and names the refusal.
            const ConnectionTestReport result = TestServerConnection({}, job, security);
            EXPECT_EQ(resolved, std::vector<std::string>{test.host});
            EXPECT_EQ(result.VerdictText(), test.accepted ? std::string("Test passed: the server accepts this login.")
                                                          : std::string("TLS failed: the server's certificate is not "
                                                                        "accepted (") +
                                                                test.reason + ").");
            ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
            const ScriptedConnection connection = server.Connections()[0];
            // SNI carries host names, never addresses.
            if (test.accepted) {
                EXPECT_EQ(LowerAscii(connection.serverName), LowerAscii(test.host));
            }
            bool loggedIn = false;
            for (const std::string& line : connection.lines) loggedIn = loggedIn || line.rfind("AUTH", 0) == 0;
            EXPECT_EQ(loggedIn, test.accepted);
            for (const std::string& line : result.log) EXPECT_EQ(line.find("pa55word"), std::string::npos) << line;
        }
    }
}

TEST_F(SslSession, MissingExtraCaFileIsASocketErrorBeforeConnecting) {
    SendJob job = MakeJob(1, {"one@example.test"}, message_);
    job.extraCaFile = dir_.File("no-such-ca.pem");
    SessionResult result = RunSession(job, true);
    EXPECT_EQ(result.lines, (std::vector<std::string>{"<<< Initiating...", "<<< Socket error."}));
    EXPECT_EQ(result.outcome, 0);
}

TEST_F(SslSession, ReplyCutOffByAClosedConnectionEndsAtOnce) {
    ScriptedSmtpServer::Script script = TlsScript("ip");
    script.onCommand = [](const ScriptedCommand& c) -> std::optional<ScriptedReply> {
        if (c.verb == "MAIL") return ScriptedReply::CloseAfter("250-2.1.0 par");
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
    job.extraCaFile = certificates->Ca();
    job.timing.replyTimeout = 10'000ms;

    SessionResult result = RunSession(job, true);
    EXPECT_EQ(result.lines.back().rfind("--- The ", 0), 0u) << result.lines.back();
    EXPECT_EQ(result.outcome, 0);
    EXPECT_LT(result.elapsed, 3000ms);
}

TEST_F(SslSession, ServerClosingDuringTheBodyIsAFailedSendNotASignal) {
    const std::string big = dir_.Write("EMLbig", std::string(8 * 1024 * 1024, 'b'));
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        ScriptedSmtpServer::Script script = secure ? TlsScript("ip") : ScriptedSmtpServer::Script{};
        script.onCommand = [](const ScriptedCommand& c) -> std::optional<ScriptedReply> {
            if (c.verb == "DATA") return ScriptedReply::CloseAfter("354 go ahead\r\n");
            return std::nullopt;
        };
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), {"one@example.test"}, big);
        job.extraCaFile = certificates->Ca();

        SessionResult result = RunSession(job, secure);  // SIGPIPE would end the test process here
        EXPECT_EQ(result.lines.back().rfind("--- ", 0), 0u) << result.lines.back();
        EXPECT_EQ(result.outcome, 0);
    }
}

TEST_F(SslSession, CancelDuringTheHandshakeEndsAtOnce) {
    ScriptedSmtpServer::Script script;
    script.greeting = ScriptedReply::Silent();  // takes the connection, never answers the hello
    ScriptedSmtpServer server(script);
    auto receiver = std::make_shared<CollectingReceiver>();
    SendJob job = MakeJob(server.Port(), {"one@example.test"}, message_);
    job.timing = SessionTiming{};
    job.extraCaFile = certificates->Ca();
    job.notifyReceiver = receiver;

    std::jthread worker = StartSendSession(std::move(job), true);
    ASSERT_TRUE(receiver->WaitForLine("<<< OK", 2000ms));
    std::this_thread::sleep_for(50ms);
    auto start = std::chrono::steady_clock::now();
    worker.request_stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(receiver->Lines().back(), "<<< OK");
    EXPECT_EQ(receiver->OutcomeCount(), 0);
}

// A server that takes one message per connection: the next batch needs a new connection.
std::optional<ScriptedReply> CloseAfterEachMessage(const ScriptedCommand& c) {
    if (c.verb == ".") return ScriptedReply::CloseAfter("250 2.0.0 Ok: queued\r\n");
    return std::nullopt;
}

#ifdef __linux__
// Counts, through inotify, how often a file is opened after construction.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (fd_ >= 0) close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool Watching() const { return fd_ >= 0; }
    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++opens_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};

TEST_F(SslSession, OneSendReadsTheTrustStoresOnceAndLaterConnectionsResumeTheSession) {
    std::ifstream ca(certificates->Ca(), std::ios::binary);
    const std::string caText((std::istreambuf_iterator<char>(ca)), std::istreambuf_iterator<char>());
    const std::string systemRoots = dir_.Write("system-roots.pem", caText);
    const std::string extraCa = dir_.Write("extra-ca.pem", caText);
    for (const ConnectionSecurity security : {ConnectionSecurity::Tls, ConnectionSecurity::StartTls}) {
        SCOPED_TRACE(security == ConnectionSecurity::Tls ? "implicit TLS" : "STARTTLS");
        ScopedSystemTrust trust(systemRoots);
        ScriptedSmtpServer::Script script = TlsScript("ip");
        script.startTls = security == ConnectionSecurity::StartTls;
        script.onCommand = CloseAfterEachMessage;
        ScriptedSmtpServer server(script);
        // 300 recipients, one message per connection: four connections.
        SendJob job = MakeJob(server.Port(), NumberedRecipients(300), message_);
        job.extraCaFile = extraCa;
        OpenCounter systemOpens(systemRoots);
        OpenCounter extraOpens(extraCa);
        ASSERT_TRUE(systemOpens.Watching() && extraOpens.Watching());

        SessionResult result = RunSession(job, security);
        std::string log;
        for (const std::string& line : result.lines) log += line + "\n";
        EXPECT_EQ(result.outcome, 1) << log;
        EXPECT_EQ(systemOpens.Count(), 1);
        EXPECT_EQ(extraOpens.Count(), 1);
        const auto connections = server.Connections();
        ASSERT_EQ(connections.size(), 4u);
        EXPECT_FALSE(connections[0].sessionResumed);
        for (std::size_t i = 1; i < connections.size(); ++i) {
            EXPECT_TRUE(connections[i].sessionResumed) << "connection " << i;
            EXPECT_EQ(connections[i].messages.size(), 1u) << "connection " << i;
        }
    }
}
#endif

// The session of a trusted first connection does not vouch for the next
// server: one that cannot take it back shows its certificate, which is checked.
TEST_F(SslSession, ALaterConnectionsCertificateForAnotherNameIsRefused) {
    for (const ConnectionSecurity security : {ConnectionSecurity::Tls, ConnectionSecurity::StartTls}) {
        SCOPED_TRACE(security == ConnectionSecurity::Tls ? "implicit TLS" : "STARTTLS");
        ScriptedSmtpServer::Script script = TlsScript("ip");
        script.startTls = security == ConnectionSecurity::StartTls;
        script.laterCertFile = certificates->Cert("other-name");
        script.laterKeyFile = certificates->Key("other-name");
        script.onCommand = CloseAfterEachMessage;
        ScriptedSmtpServer server(script);
        SendJob job = MakeJob(server.Port(), NumberedRecipients(100), message_);
        job.extraCaFile = certificates->Ca();

        SessionResult result = RunSession(job, security);
        std::string log;
        for (const std::string& line : result.lines) log += line + "\n";
        EXPECT_NE(result.outcome, 1) << log;
        EXPECT_NE(log.find("IP address mismatch"), std::string::npos) << log;
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return c.size() >= 2 && c.back().ended; }, 5000ms));
        const auto connections = server.Connections();
        ASSERT_EQ(connections[0].deliveredTo.size(), 1u);
        EXPECT_EQ(connections[0].deliveredTo[0].size(), 95u);
        for (std::size_t i = 1; i < connections.size(); ++i) {
            EXPECT_TRUE(connections[i].handshakeFailed) << "connection " << i;
            EXPECT_FALSE(connections[i].sessionResumed) << "connection " << i;
            for (const std::string& line : connections[i].lines)
                EXPECT_NE(line.rfind("MAIL", 0), 0u) << "connection " << i << ": " << line;
        }
    }
}

}  // namespace
}  // namespace quillpost::test
