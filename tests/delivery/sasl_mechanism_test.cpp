#include <gtest/gtest.h>

#include <mutex>

#include "delivery/command_token_source.h"
#include "delivery/sasl_mechanism.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/test_certificates.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedReply;
using Script = ScriptedSmtpServer::Script;

// Hands out "token-1", "token-2", ... (a new one for each renewal), or a failure.
class CountingTokens final : public AccessTokenSource {
public:
    explicit CountingTokens(std::string failure = {}) : failure_(std::move(failure)) {}
    AccessTokenResult Current(std::stop_token) override { return Hand(false); }
    AccessTokenResult Renewed(std::stop_token) override { return Hand(true); }
    int Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    AccessTokenResult Hand(bool renew) {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (!failure_.empty()) return Failure<>{failure_};
        if (renew || issued_ == 0) ++issued_;
        return "token-" + std::to_string(issued_);
    }
    mutable std::mutex mutex_;
    std::string failure_;
    int calls_ = 0;
    int issued_ = 0;
};

TEST(TokenMechanism, ChosenFromTheAuthList) {
    struct Case {
        std::vector<std::string> ehlo;
        TokenMechanism expected;
    };
    const Case cases[] = {
        {{"250-mx", "250 AUTH LOGIN PLAIN XOAUTH2 OAUTHBEARER"}, TokenMechanism::OAuthBearer},
        {{"250-mx", "250-AUTH=XOAUTH2", "250 AUTH LOGIN oauthbearer"}, TokenMechanism::OAuthBearer},
        {{"250-mx", "250 AUTH LOGIN XOAUTH2"}, TokenMechanism::XOAuth2},
        {{"250-mx", "250 AUTH LOGIN PLAIN"}, TokenMechanism::None},
        {{"250-mx", "250-XOAUTH2", "250 SIZE"}, TokenMechanism::None},  // only an AUTH line counts
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.ehlo.back());
        EXPECT_EQ(ChooseTokenMechanism(ParseEhloReply(test.ehlo)), test.expected);
    }
}

TEST(TokenMechanism, InitialResponsesMatchThePublishedExamples) {
    // Google's XOAUTH2 page and RFC 7628 section 4.1.
    EXPECT_EQ(XOAuth2Response("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
              "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1sem"
              "RHRXVZMjl0Q2cBAQ==");
    EXPECT_EQ(OAuthBearerResponse("user@example.com", "server.example.com", 143,
                                  "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg=="),
              "bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MTQzAWF1dGg9QmVhcmVyIHZGOWRmdD"
              "RxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHRXVZMjl0Q2c9PQEB");
}

TEST(TokenMechanism, ErrorChallengeDecoded) {
    struct Case {
        const char* line;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        // RFC 7628's example.
        {"334 eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIiwic2NvcGUiOiJleGFtcGxlX3Njb3BlIiwib3BlbmlkLWNvbmZpZ3VyYXRpb24iOiJodH"
         "RwczovL2V4YW1wbGUuY29tLy53ZWxsLWtub3duL29wZW5pZC1jb25maWd1cmF0aW9uIn0=",
         "status invalid_token, scope example_scope"},
        // Google's, with a number for the status.
        {"334 eyJzdGF0dXMiOjQwMSwic2NoZW1lcyI6ImJlYXJlciJ9", "status 401, schemes bearer"},
        {"334 bm8ganNvbgpoZXJl", "no json here"},  // not JSON: shown, line break as a blank
        {"334 ", std::nullopt},
        {"334 !!!!", std::nullopt},
        {"535 5.7.8 no", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        EXPECT_EQ(DecodeErrorChallenge(test.line), test.reason);
    }
}

class TokenLoginSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }

    static Script StartTlsScript(std::vector<std::string> ehlo,
                                 std::function<std::optional<Reply>(const ScriptedCommand&)> onCommand) {
        Script script;
        script.certFile = certificates->Cert("ip");
        script.keyFile = certificates->Key("ip");
        script.startTls = true;
        script.ehloKeywords = std::move(ehlo);
        script.onCommand = std::move(onCommand);
        return script;
    }

    SendJob TokenJob(int port, std::shared_ptr<AccessTokenSource> tokens) const {
        SendJob job = MakeJob(port, NumberedRecipients(3), message_);
        job.srvReqAuth = 1;
        job.authName = "ann@example.test";
        job.extraCaFile = certificates->Ca();
        job.accessToken = std::move(tokens);
        return job;
    }

    static std::vector<std::string> AuthLines(const ScriptedConnection& connection) {
        std::vector<std::string> lines;
        bool inAuth = false;
        for (const std::string& line : connection.lines) {
            if (line.rfind("AUTH ", 0) == 0) inAuth = true;
            if (line.rfind("MAIL", 0) == 0 || line == "QUIT") inAuth = false;
            if (inAuth) lines.push_back(line);
        }
        return lines;
    }

    static TestCertificates* certificates;
    TempDir dir_;
    std::string message_ = dir_.Write("EMLtest", "Subject: token\r\n\r\nbody line\r\n");
};

TestCertificates* TokenLoginSession::certificates = nullptr;

std::string Encoded(std::string_view mechanism, int token) {
    const std::string value = "token-" + std::to_string(token);
    return std::string("AUTH ") + std::string(mechanism) + " " +
           (mechanism == "XOAUTH2" ? XOAuth2Response("ann@example.test", value)
                                   : OAuthBearerResponse("ann@example.test", "127.0.0.1", 0, value));
}

TEST_F(TokenLoginSession, SendsThroughTheOfferedMechanismWithTheTokenMasked) {
    for (const char* mechanism : {"OAUTHBEARER", "XOAUTH2"}) {
        SCOPED_TRACE(mechanism);
        const std::string offered =
            std::string(mechanism) == "XOAUTH2" ? "AUTH LOGIN XOAUTH2" : "AUTH XOAUTH2 OAUTHBEARER LOGIN";
        ScriptedSmtpServer server(StartTlsScript({offered}, [](const ScriptedCommand& c) -> std::optional<Reply> {
            if (c.verb == "AUTH") return Reply::Line("235 2.7.0 Accepted");
            return std::nullopt;
        }));
        auto tokens = std::make_shared<CountingTokens>();
        SessionResult result = RunSession(TokenJob(server.Port(), tokens), ConnectionSecurity::StartTls);
        EXPECT_EQ(result.outcome, 1);
        EXPECT_EQ(tokens->Calls(), 1);
        const ScriptedConnection connection = server.Connections().at(0);
        ASSERT_EQ(AuthLines(connection).size(), 1u);
        const std::string sent = AuthLines(connection)[0];
        std::string expected = std::string(mechanism) == "XOAUTH2" ? Encoded("XOAUTH2", 1) : "";
        if (expected.empty()) {
            expected =
                "AUTH OAUTHBEARER " + OAuthBearerResponse("ann@example.test", "127.0.0.1", server.Port(), "token-1");
        }
        EXPECT_EQ(sent, expected);
        EXPECT_TRUE(result.Has("<<< AUTH " + std::string(mechanism) + " ********\r\n"));
        for (const std::string& line : result.lines) {
            EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
            EXPECT_EQ(line.find(sent.substr(sent.rfind(' ') + 1)), std::string::npos) << line;
        }
        EXPECT_EQ(connection.deliveredTo.size(), 1u);
    }
}

TEST_F(TokenLoginSession, RefusedTokenIsRenewedOnceAfterTheErrorChallenge) {
    // {"status":"401","schemes":"bearer"}
    const std::string challenge = "334 eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=";
    struct Case {
        const char* name;
        int acceptedToken;  // 0: none
        bool accepted;
        std::string verdict;
        std::size_t authLines;
    };
    const Case cases[] = {
        {"the renewed token is accepted", 2, true, "Test passed: the server accepts this login.", 4},
        {"the renewed token is refused too", 0, false,
         "Login failed: 535 5.7.8 Username and Password not accepted (status 401, schemes bearer)", 4},
    };
    for (const std::string mechanism : {"XOAUTH2", "OAUTHBEARER"}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(mechanism + ": " + test.name);
            const int accepted = test.acceptedToken;
            int port = 0;
            // Each mechanism's dummy answer to the error challenge: XOAUTH2's empty, OAUTHBEARER's 0x01.
            const std::string dummy = mechanism == "XOAUTH2" ? "" : "AQ==";
            const auto sent = [&](int token) {
                return mechanism == "XOAUTH2"
                           ? Encoded("XOAUTH2", token)
                           : "AUTH OAUTHBEARER " + OAuthBearerResponse("ann@example.test", "127.0.0.1", port,
                                                                       "token-" + std::to_string(token));
            };
            ScriptedSmtpServer server(
                StartTlsScript({"AUTH LOGIN " + mechanism}, [&](const ScriptedCommand& c) -> std::optional<Reply> {
                    if (c.verb == "AUTH") {
                        if (accepted > 0 && c.line == sent(accepted)) return Reply::Line("235 2.7.0 Accepted");
                        return Reply::Line(challenge);
                    }
                    if (c.line == dummy) return Reply::Line("535 5.7.8 Username and Password not accepted");
                    return std::nullopt;
                }));
            port = server.Port();
            auto tokens = std::make_shared<CountingTokens>();
            auto receiver = std::make_shared<CollectingReceiver>();
            SendJob job = TokenJob(server.Port(), tokens);
            job.notifyReceiver = receiver;
            ConnectionTestReport result = TestServerConnection({}, job, ConnectionSecurity::StartTls);
            EXPECT_EQ(result.verdict.has_value(), test.accepted);
            EXPECT_EQ(result.VerdictText(), test.verdict);
            EXPECT_EQ(tokens->Calls(), 2);
            ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
            const std::vector<std::string> auth = AuthLines(server.Connections().at(0));
            ASSERT_GE(auth.size(), 3u);
            EXPECT_EQ(auth[0], sent(1));
            EXPECT_EQ(auth[1], dummy);  // the answer to the error challenge
            EXPECT_EQ(auth[2], sent(2));
            EXPECT_EQ(auth.size(), test.accepted ? 3u : 4u);
            for (const std::string& line : result.log) EXPECT_EQ(line.find("token-"), std::string::npos) << line;
        }
    }
}

TEST_F(TokenLoginSession, NoTokenIsAskedForOrSentWhereTheLoginCannotWork) {
    struct Case {
        const char* name;
        std::vector<std::string> ehlo;
        ConnectionSecurity security;
        std::string failure;  // of the token source
        std::string verdict;
        int tokenCalls;
    };
    const Case cases[] = {
        {"neither mechanism offered",
         {"AUTH LOGIN PLAIN"},
         ConnectionSecurity::StartTls,
         "",
         "Login failed: the server offers neither OAUTHBEARER nor XOAUTH2, so it takes no OAuth 2.0 sign-in.",
         0},
        {"plain connection",
         {"AUTH XOAUTH2"},
         ConnectionSecurity::None,
         "",
         "Login failed: OAuth 2.0 needs TLS or STARTTLS; no token is sent over a plain connection.",
         0},
        {"no token to be had",
         {"AUTH XOAUTH2"},
         ConnectionSecurity::StartTls,
         "the token command failed (exit status 2).",
         "Login failed: the token command failed (exit status 2).",
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script script = StartTlsScript(test.ehlo, {});
        if (test.security == ConnectionSecurity::None) {
            script.certFile.clear();
            script.keyFile.clear();
            script.startTls = false;
        }
        ScriptedSmtpServer server(script);
        auto tokens = std::make_shared<CountingTokens>(test.failure);
        auto receiver = std::make_shared<CollectingReceiver>();
        SendJob job = TokenJob(server.Port(), tokens);
        job.notifyReceiver = receiver;
        ConnectionTestReport result = TestServerConnection({}, job, test.security);
        EXPECT_FALSE(result.verdict.has_value());
        EXPECT_EQ(result.VerdictText(), test.verdict);
        EXPECT_EQ(tokens->Calls(), test.tokenCalls);
        EXPECT_EQ(result.log.back(), "--- " + test.verdict) << "the send's log names the reason too";
        ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && c[0].ended; }, 2000ms));
        EXPECT_TRUE(AuthLines(server.Connections().at(0)).empty());
    }
}

TEST(CommandTokenSource, TakesTheFirstLineOfTheOutput) {
    struct Case {
        const char* command;
        std::string token;
        std::string failure;
    };
    // Spelled so that sh and cmd run them alike.
    const Case cases[] = {
        {"echo ya29.first-line&& echo second", "ya29.first-line", ""},
        {"exit 3", "", "the token command failed (exit status 3)."},
        {"exit 0", "", "the token command printed no token."},
        {"echo two words", "", "the token command printed something that is no access token."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        CommandTokenSource source(test.command);
        const AccessTokenResult result = source.Current({});
        EXPECT_EQ(result ? *result : std::string(), test.token);
        EXPECT_EQ(result ? std::string() : result.error().text, test.failure);
    }
}

}  // namespace
}  // namespace quillpost::test
