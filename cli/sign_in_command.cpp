#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/session_console.h"
#include "oauth/sign_in.h"
#include "oauth/user_grants.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/secret_memory.h"
#include "platform/text.h"

namespace quillpost::cli {
namespace {

constexpr const char* kSignInUsage =
    "Usage: quillpost-cli sign-in --provider microsoft|google|custom --user ADDRESS\n"
    "                             [--client-id ID] [--client-secret S] [--tenant T] [--device]\n"
    "                             [--authorize-url U --token-url U --device-url U --scope S]\n"
    "                             [--ca-file FILE]\n"
    "       quillpost-cli sign-in --sign-out --user ADDRESS\n";

const CommandHelp& Help() {
    static const CommandHelp help{
        "sign-in",
        kSignInUsage,
        {"\nSigns ADDRESS in with its mail provider (OAuth 2.0) and stores the grant, sealed\n"
         "like a stored password, for send --oauth and test-server --oauth.\n\n"
         "  --provider NAME   microsoft (Microsoft 365), google, or custom\n"
         "  --user ADDRESS    the mailbox to sign in; also the SMTP login name\n"
         "  --client-id ID    the application (client) id registered with the provider;\n"
         "                    Quillpost ships none (see docs/oauth.md)\n"
         "  --client-secret S the client secret, for Google's desktop clients\n"
         "  --tenant T        Microsoft's tenant (default organizations)\n"
         "  --device          sign in on another device: prints an address and a code\n"
         "                    to type there, for machines without a browser; without it\n"
         "                    the address of the sign-in page is printed for a browser\n"
         "                    on this machine, which comes back to a local port\n"
         "  --authorize-url U the custom provider's authorization endpoint\n"
         "  --token-url U     the custom provider's token endpoint\n"
         "  --device-url U    the custom provider's device authorization endpoint\n"
         "  --scope S         the access to ask for (the provider's own by default)\n"
         "  --ca-file FILE    trust the CA certificates in FILE (PEM) besides the\n"
         "                    system's, for the provider's endpoints\n"
         "  --sign-out        forget the stored tokens of --user\n"}};
    return help;
}

struct SignInOptions {
    std::string provider, user, clientId, clientSecret, tenant, authorizeUrl, tokenUrl, deviceUrl, scope, caFile;
    bool device = false;
    bool signOut = false;
};

}  // namespace

int RunSignIn(int argc, char** argv) {
    ArgumentParser parser(false);
    SignInOptions options;
    parser.AddValue("--provider", options.provider);
    parser.AddValue("--user", options.user);
    parser.AddValue("--client-id", options.clientId);
    parser.AddValue("--client-secret", options.clientSecret);
    parser.AddValue("--tenant", options.tenant);
    parser.AddValue("--authorize-url", options.authorizeUrl);
    parser.AddValue("--token-url", options.tokenUrl);
    parser.AddValue("--device-url", options.deviceUrl);
    parser.AddValue("--scope", options.scope);
    parser.AddValue("--ca-file", options.caFile);
    parser.AddSwitch("--device", options.device);
    parser.AddSwitch("--sign-out", options.signOut);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;

    if (options.user.empty()) return UsageError(Help(), "--user is required");
    if (GrantStore::KeyFor(options.user).empty()) return UsageError(Help(), "--user holds no usable address");
    GrantStore store = UserGrantStore();
    if (options.signOut) {
        if (!store.Forget(options.user)) {
            std::fprintf(stderr, "quillpost-cli sign-in: the settings could not be written.\n");
            return 1;
        }
        std::printf("Signed out: the tokens of %s are forgotten.\n", options.user.c_str());
        return 0;
    }
    const std::optional<OAuthProviderKind> kind = ProviderFromName(options.provider);
    if (!kind) return UsageError(Help(), "--provider must be microsoft, google or custom");
    OAuthClient client;
    client.kind = *kind;
    client.tenant = options.tenant;
    client.clientId = options.clientId;
    client.clientSecret = options.clientSecret;
    client.endpoints = KnownEndpoints(*kind, options.tenant);
    if (*kind == OAuthProviderKind::Custom) {
        if (options.tokenUrl.empty()) return UsageError(Help(), "--provider custom needs --token-url");
        if (options.authorizeUrl.empty() && !options.device)
            return UsageError(Help(), "--provider custom needs --authorize-url");
        if (options.deviceUrl.empty() && options.device) return UsageError(Help(), "--device needs --device-url");
        client.endpoints = {options.authorizeUrl, options.tokenUrl, options.deviceUrl, options.scope};
    } else if (parser.Given("--authorize-url") || parser.Given("--token-url") || parser.Given("--device-url")) {
        return UsageError(Help(), "endpoint addresses are for --provider custom");
    }
    if (!options.scope.empty()) client.endpoints.scope = options.scope;
    if (!options.tenant.empty() && *kind != OAuthProviderKind::Microsoft)
        return UsageError(Help(), "--tenant is for --provider microsoft");
    if (client.clientId.empty())
        return UsageError(Help(),
                          "--client-id is required: register a desktop application with the provider "
                          "(docs/oauth.md says how)");
    if (!options.caFile.empty()) {
        if (!File::Open(options.caFile, FileAccess::Read).IsOpen())
            return UsageError(Help(), "cannot read --ca-file " + options.caFile);
        client.extraCaFile = AbsolutePath(options.caFile);
    }

    // The client secret and the tokens to come are secrets from here on.
    KeepSecretsOutOfCrashDumps();
    WakePipe wake;
    if (!wake.Valid()) {
        std::fprintf(stderr, "quillpost-cli sign-in: %s\n", std::strerror(errno));
        return 1;
    }
    InterruptHandlers handlers(wake);
    const TokenClient tokens(client, UnixNow);
    SignInResult result = Failure<SignInEnd>{"the sign-in did not run.", SignInEnd::Failed};
    std::jthread flow([&](std::stop_token stop) {
        if (options.device) {
            result = SignInWithDevice(
                tokens,
                [](const std::string& uri, const std::string& code) {
                    std::printf("To sign in, open %s on any device and enter the code %s\n",
                                EscapeControlCharacters(uri).c_str(), EscapeControlCharacters(code).c_str());
                    std::fflush(stdout);
                },
                stop);
        } else {
            result = SignInWithBrowser(
                tokens, options.user,
                [](const std::string& url) {
                    std::printf("To sign in, open this address in a browser on this machine:\n%s\n",
                                EscapeControlCharacters(url).c_str());
                    std::fflush(stdout);
                    return true;
                },
                stop);
        }
        wake.Post('o');
    });
    std::fputs("Waiting for the sign-in (Ctrl+C cancels)...\n", stderr);
    for (char woken = 0; woken != 'o';) {
        woken = wake.Wait(-1);
        if (woken == 'c') flow.request_stop();
    }
    flow.join();
    if (!result) {
        std::fprintf(stderr, "Sign-in failed: %s\n", result.error().text.c_str());
        return 1;
    }
    StoredGrant grant;
    grant.client = client;
    grant.client.extraCaFile.clear();
    grant.accessToken = result->accessToken;
    grant.accessExpiresAt = result->expiresAt;
    grant.refreshToken = result->refreshToken;
    if (grant.refreshToken.empty())
        std::fputs("Note: the provider gave no refresh token, so the sign-in lasts only as long as this token.\n",
                   stderr);
    if (!store.Save(options.user, grant)) {
        std::fprintf(stderr, "Sign-in failed: the grant could not be stored sealed (is the key store available?).\n");
        return 1;
    }
    std::printf("Signed in as %s with %s.\n", options.user.c_str(), std::string(ProviderLabel(*kind)).c_str());
    return 0;
}

}  // namespace quillpost::cli
