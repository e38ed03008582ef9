#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

#include "oauth/grant_store.h"
#include "oauth/grant_token_source.h"
#include "oauth/loopback_redirect.h"
#include "oauth/pkce.h"
#include "oauth/sign_in.h"
#include "oauth/token_client.h"
#include "platform/secret_protection.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/settings_place.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

TEST(Pkce, S256MatchesTheRfcExampleAndPairsAreFresh) {
    // RFC 7636 appendix B.
    EXPECT_EQ(S256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const PkcePair first = NewPkcePair();
    const PkcePair second = NewPkcePair();
    EXPECT_EQ(first.verifier.size(), 43u);
    EXPECT_EQ(first.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(first.challenge, S256Challenge(first.verifier));
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_NE(NewState(), NewState());
}

TEST(TokenClientRequests, AuthorizeAddressCarriesPkceStateAndTheLoopbackRedirect) {
    OAuthClient client;
    client.kind = OAuthProviderKind::Microsoft;
    client.endpoints = KnownEndpoints(OAuthProviderKind::Microsoft, "");
    client.clientId = "my app";
    const std::string url = TokenClient(client, [] {
                                return 0;
                            }).AuthorizeUrl("http://127.0.0.1:5000/", "st4te", "ch4llenge", "ann@example.test");
    EXPECT_EQ(url,
              "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?client_id=my%20app&"
              "response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&scope=https%3A%2F%2Foutlook.office."
              "com%2FSMTP.Send%20offline_access&state=st4te&code_challenge=ch4llenge&code_challenge_method=S256&"
              "login_hint=ann%40example.test");
    EXPECT_EQ(KnownEndpoints(OAuthProviderKind::Microsoft, "contoso.onmicrosoft.com").tokenUrl,
              "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token");
}

// Requests the address as a browser would and returns the page's status line.
std::string Browse(int port, const std::string& target) {
    const NativeSocket socket = OpenTcpSocket();
    WakeSignal never;
    if (StartConnect(socket, *ResolveIpv4("127.0.0.1"), static_cast<std::uint16_t>(port)) == ConnectStart::InProgress)
        WaitOnSocket(socket, SocketWait::Writable, 5000, never);
    SendAll(socket, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", never);
    std::string reply;
    char buffer[4096];
    for (std::size_t got; (got = ReceiveWaiting(socket, buffer, sizeof buffer, never)) > 0;) reply.append(buffer, got);
    CloseSocket(socket);
    return reply.substr(0, reply.find("\r\n"));
}

int PortOf(const std::string& redirectUri) {
    return std::stoi(redirectUri.substr(std::string("http://127.0.0.1:").size()));
}

TEST(LoopbackRedirectWait, TakesOnlyTheAnswerThatBelongsToTheSignIn) {
    struct Case {
        const char* name;
        std::vector<std::string> requests;  // the last one ends the wait
        std::optional<RedirectFailure> failure;
        std::string code;
        std::string error;  // what the failure's text names of the provider's refusal
    };
    const Case cases[] = {
        {"the code with its state", {"/?code=c0de%2B1&state=S"}, std::nullopt, "c0de+1", ""},
        {"a favicon and a wrong path first",
         {"/favicon.ico", "/other?code=x&state=S", "/?state=S&code=abc"},
         std::nullopt,
         "abc",
         ""},
        {"a wrong state", {"/?code=c0de&state=forged"}, RedirectFailure::WrongState, "", ""},
        {"no state", {"/?code=c0de"}, RedirectFailure::WrongState, "", ""},
        {"the provider's refusal",
         {"/?error=access_denied&error_description=The+user+declined&state=S"},
         RedirectFailure::Refused,
         "",
         "(access_denied: The user declined)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<LoopbackRedirect> redirect = LoopbackRedirect::Open();
        ASSERT_TRUE(redirect);
        const int port = PortOf(redirect->RedirectUri());
        std::vector<std::string> statuses;
        std::thread browser([&] {
            for (const std::string& request : test.requests) statuses.push_back(Browse(port, request));
        });
        const Result<std::string, RedirectFailure> result = redirect->Wait("S", {}, 10s);
        browser.join();
        ASSERT_EQ(result.has_value(), !test.failure);
        if (result) {
            EXPECT_EQ(*result, test.code);
        } else {
            EXPECT_EQ(result.error().cause, *test.failure);
            EXPECT_NE(result.error().text.find(test.error), std::string::npos) << result.error().text;
        }
        ASSERT_EQ(statuses.size(), test.requests.size());
        for (std::size_t i = 0; i + 1 < statuses.size(); ++i) EXPECT_EQ(statuses[i], "HTTP/1.1 404 Not Found");
        EXPECT_EQ(statuses.back(), "HTTP/1.1 200 OK");
    }
}

TEST(LoopbackRedirectWait, CancelEndsTheWaitAtOnceAndSilenceTimesOut) {
    std::unique_ptr<LoopbackRedirect> redirect = LoopbackRedirect::Open();
    ASSERT_TRUE(redirect);
    std::stop_source cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(100ms);
        cancel.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const Result<std::string, RedirectFailure> cancelled = redirect->Wait("S", cancel.get_token(), 60s);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().cause, RedirectFailure::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    user.join();
    const Result<std::string, RedirectFailure> silent = redirect->Wait("S", {}, 50ms);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().cause, RedirectFailure::TimedOut);
}

class StoredGrants : public ::testing::Test {
protected:
    std::shared_ptr<SecretProtector> Protector() {
        std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
        stores.push_back(std::make_unique<KeyFileStore>(keys_.File("protection.key")));
        return std::make_shared<SecretProtector>(std::move(stores));
    }
    GrantStore Store() { return GrantStore(SettingsHive(place_.Location()), protector_); }

    static StoredGrant Sample() {
        StoredGrant grant;
        grant.client.kind = OAuthProviderKind::Google;
        grant.client.endpoints = KnownEndpoints(OAuthProviderKind::Google, "");
        grant.client.clientId = "1234.apps.example";
        grant.client.clientSecret = "GOCSPX-secret-value";
        grant.refreshToken = "1//refresh-token-value";
        grant.accessToken = "ya29.access-token-value";
        grant.accessExpiresAt = 2'000'000'000;
        return grant;
    }

    TempDir keys_;
    SettingsPlace place_;
    std::shared_ptr<SecretProtector> protector_ = Protector();
};

TEST_F(StoredGrants, RoundTripSealedAndForgettingKeepsTheProvider) {
    const StoredGrant grant = Sample();
    ASSERT_TRUE(Store().Save("Ann@Example.test", grant));
    StoredGrant loaded;
    ASSERT_EQ(Store().Load("ann@example.test", loaded), GrantStore::LoadStatus::Found);
    EXPECT_EQ(loaded.client.kind, OAuthProviderKind::Google);
    EXPECT_EQ(loaded.client.clientId, grant.client.clientId);
    EXPECT_EQ(loaded.client.clientSecret, grant.client.clientSecret);
    EXPECT_EQ(loaded.client.endpoints.tokenUrl, grant.client.endpoints.tokenUrl);
    EXPECT_EQ(loaded.refreshToken, grant.refreshToken);
    EXPECT_EQ(loaded.accessToken, grant.accessToken);
    EXPECT_EQ(loaded.accessExpiresAt, grant.accessExpiresAt);

    // Sealed: not one of the secrets is in the settings as text.
    SettingsHive(place_.Location()).Read([&](const SettingsKeys& settings) {
        const std::string key = GrantStore::KeyFor("ann@example.test");
        for (const char* name : {"RefreshToken", "AccessToken", "ClientSecret"}) {
            const std::optional<HiveValue> value = settings.Value(key, name);
            ASSERT_TRUE(value) << name;
            EXPECT_EQ(value->type, static_cast<uint32_t>(HiveType::Binary)) << name;
            for (const std::string& secret : {grant.refreshToken, grant.accessToken, grant.client.clientSecret})
                EXPECT_EQ(value->data.find(secret), std::string::npos) << name;
        }
    });

    ASSERT_TRUE(Store().Forget("ann@example.test"));
    StoredGrant forgotten;
    EXPECT_EQ(Store().Load("ann@example.test", forgotten), GrantStore::LoadStatus::NotSignedIn);
    EXPECT_EQ(forgotten.client.clientId, grant.client.clientId);
    EXPECT_TRUE(forgotten.refreshToken.empty());
}

TEST_F(StoredGrants, AddressesThatNoKeyMayNameAreRefused) {
    for (const char* address : {"", "a\\b@example.test", "a b@example.test", "a\r\n@example.test"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(GrantStore::KeyFor(address).empty());
        EXPECT_FALSE(Store().Save(address, Sample()));
    }
}

TEST_F(StoredGrants, TokenSourceUsesTheStoredTokenAndNamesWhatIsMissing) {
    std::int64_t now = 1'000'000;
    auto clock = [&now] { return now; };
    // Not signed in: the text that asks for a sign-in.
    GrantTokenSource missing(Store(), "bob@example.test", "", clock);
    AccessTokenResult result = missing.Current({});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "bob@example.test is not signed in: sign in first.");
    EXPECT_TRUE(missing.NeedsSignIn());

    StoredGrant grant = Sample();
    // An endpoint where nobody listens: any renewal fails there, without reaching anything else.
    int closedPort = 0;
    {
        LoopbackListener listener;
        closedPort = listener.Port();
    }
    grant.client.endpoints.tokenUrl = "https://127.0.0.1:" + std::to_string(closedPort) + "/token";
    grant.accessExpiresAt = now + 600;
    ASSERT_TRUE(Store().Save("ann@example.test", grant));
    GrantTokenSource source(Store(), "ann@example.test", "", clock);
    result = source.Current({});
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, grant.accessToken);

    // Within a minute of its end the token is renewed first.
    now += 550;
    result = source.Current({});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text.rfind("the sign-in for ann@example.test could not be renewed: the identity provider "
                                        "127.0.0.1:" +
                                            std::to_string(closedPort) + " could not be reached (",
                                        0),
              0u)
        << result.error().text;
    EXPECT_FALSE(source.NeedsSignIn());
    // Nothing was lost by the failed renewal.
    StoredGrant kept;
    ASSERT_EQ(Store().Load("ann@example.test", kept), GrantStore::LoadStatus::Found);
    EXPECT_EQ(kept.refreshToken, grant.refreshToken);
}

TEST(TokenEndpoint, ProviderSecondsStayWithinWhatASignInCanUse) {
    const struct {
        std::optional<std::int64_t> given;
        std::int64_t expected;
    } cases[] = {
        {std::nullopt, 5},
        {0, 1},
        {-7, 1},
        {12, 12},
        {301, 300},
        {std::numeric_limits<std::int64_t>::max(), 300},
        {std::numeric_limits<std::int64_t>::min(), 1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ProviderSeconds(test.given, 5, 1, kLongestPollInterval), test.expected) << test.given.value_or(-1);
    // A token said to live for ever still gives a time a clock can hold.
    EXPECT_EQ(ProviderSeconds(std::numeric_limits<std::int64_t>::max(), 3600, 0, kLongestTokenLife), kLongestTokenLife);
}

TEST(TokenEndpoint, AddressesOtherThanHttpsAreRefusedBeforeAnyRequest) {
    OAuthClient client;
    client.kind = OAuthProviderKind::Custom;
    client.clientId = "x";
    client.endpoints.tokenUrl = "http://127.0.0.1:9/token";
    client.endpoints.deviceUrl = "file:///etc/passwd";
    const TokenClient tokens(client, [] { return 0; });
    const TokenReply refreshed = tokens.Refresh("r", {});
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().text,
              "the identity provider's address http://127.0.0.1:9/token does not start with https://");
    const Result<TokenClient::DeviceStart> started = tokens.StartDevice({});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text, "the identity provider's address file:///etc/passwd does not start with https://");
}

}  // namespace
}  // namespace quillpost::test
