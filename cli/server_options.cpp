#include "cli/server_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "delivery/command_token_source.h"
#include "oauth/user_grants.h"
#include "platform/file_io.h"
#include "platform/secret_memory.h"
#include "platform/text.h"

namespace quillpost::cli {
namespace {

std::optional<int> ParsePort(const std::string& text) {
    // Five digits at most keep the sum within 99999, so the int cannot overflow. Leading zeros
    // count towards the length: "00025" gives 25, "000025" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// The first line of the file, without its line end.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
    File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) return std::nullopt;
    // Byte by byte up to the line end, so that a pipe's later lines stay unread.
    std::string password;
    // On the heap from the start, so that moves hand the buffer on rather than copy it.
    password.reserve(64);
    for (char c;;) {
        const std::int64_t got = file.Read(&c, 1);
        if (got < 0) {
            WipeSecret(password);
            return std::nullopt;
        }
        if (got == 0 || c == '\n') break;
        AppendSecret(password, c);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace

std::optional<double> ParseSeconds(const std::string& text, bool zeroAllowed) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // A non-zero *end means text after the number, as in "10s", or no number at all, since strtod
    // then leaves end at the start. The isfinite test is needed because "inf" and "nan" parse
    // without setting errno.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86'400) return std::nullopt;
    if (!zeroAllowed && seconds == 0) return std::nullopt;
    return seconds;
}

std::chrono::milliseconds ToMilliseconds(double seconds) {
    // Rounds to the nearest millisecond, so 1.5 gives 1500 and a product just below a whole number
    // does not lose one.
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

void AddServerOptions(ArgumentParser& parser, ServerOptions& options) {
    parser.AddSwitch("--ssl", options.ssl);
    parser.AddSwitch("--starttls", options.startTls);
    parser.AddValue("--server", options.server);
    parser.AddValue("--port", options.port);
    parser.AddValue("--auth-name", options.authName);
    parser.AddValue("--password-file", options.passwordFile);
    parser.AddValue("--ca-file", options.caFile);
    parser.AddValue("--timeout", options.timeout);
    parser.AddValue("--token-command", options.tokenCommand);
    parser.AddSwitch("--oauth", options.oauth);
    parser.AddRefused("--password",
                      "a password is never taken from the command line; use --password-file or QUILLPOST_PASSWORD");
}

std::string_view ServerOptionsHelp() {
    return "  --server HOST     the SMTP server, a host name or an IPv4 address\n"
           "  --port N          its TCP port (default 25, 465 with --ssl, 587 with --starttls)\n"
           "  --ssl             speak TLS from the first byte (implicit TLS); the server's\n"
           "                    certificate must be trusted and name HOST\n"
           "  --starttls        speak plain SMTP, then switch to TLS with STARTTLS before\n"
           "                    the login, checking the certificate as --ssl does; a server\n"
           "                    that does not offer STARTTLS gets no login and no message\n"
           "  --ca-file FILE    trust the CA certificates in FILE (PEM) besides the system's\n"
           "  --auth-name NAME  log in as NAME (AUTH LOGIN, or AUTH PLAIN when the server\n"
           "                    offers only that); the password is read from\n"
           "                    --password-file, else from the environment variable\n"
           "                    QUILLPOST_PASSWORD, else asked for on the terminal\n"
           "  --password-file FILE  the password: the file's first line\n"
           "  --token-command CMD  sign in as --auth-name with an OAuth 2.0 access token\n"
           "                    (XOAUTH2 or OAUTHBEARER) instead of a password: the first\n"
           "                    line that the shell command CMD prints, run again when the\n"
           "                    server refuses it; needs --ssl or --starttls\n"
           "  --oauth           sign in as --auth-name with OAuth 2.0, using the grant that\n"
           "                    quillpost-cli sign-in stored for it (renewed as needed);\n"
           "                    needs --ssl or --starttls\n"
           "  --timeout SECONDS the longest wait for the connect and for each whole reply\n"
           "                    (default 60); the reply to the end of a message may take\n"
           "                    twice as long\n";
}

std::optional<ServerChoice> ReadServerOptions(const ArgumentParser& parser, const ServerOptions& options,
                                              std::string& error) {
    ServerChoice choice;
    if (options.server.empty()) {
        error = "--server is required";
        return std::nullopt;
    }
    if (options.ssl && options.startTls) {
        error = "--ssl and --starttls exclude each other";
        return std::nullopt;
    }
    SmtpAccount& account = choice.account;
    account.smtpServer = options.server;
    account.SetSecurity(options.ssl        ? ConnectionSecurity::Tls
                        : options.startTls ? ConnectionSecurity::StartTls
                                           : ConnectionSecurity::None);
    account.smtpPort = DefaultPort(account.Security());
    if (parser.Given("--port")) {
        const std::optional<int> parsed = ParsePort(options.port);
        if (!parsed) {
            error = "--port needs a number from 1 to 65535";
            return std::nullopt;
        }
        account.smtpPort = *parsed;
    }
    if (parser.Given("--timeout")) {
        const std::optional<double> seconds = ParseSeconds(options.timeout, false);
        if (!seconds) {
            error = "--timeout needs a number of seconds above 0";
            return std::nullopt;
        }
        choice.timing.replyTimeout = ToMilliseconds(*seconds);
        choice.timing.finalReplyTimeout = 2 * choice.timing.replyTimeout;
        choice.timing.connectTimeout = choice.timing.replyTimeout;
    }
    const bool authGiven = parser.Given("--auth-name");
    if (authGiven && options.authName.empty()) {
        error = "--auth-name needs a name";
        return std::nullopt;
    }
    if (!authGiven && !options.passwordFile.empty()) {
        error = "--password-file needs --auth-name";
        return std::nullopt;
    }
    if (!options.caFile.empty() && !File::Open(options.caFile, FileAccess::Read).IsOpen()) {
        error = "cannot read --ca-file " + EscapeControlCharacters(options.caFile);
        return std::nullopt;
    }
    if (!options.caFile.empty() && account.Security() == ConnectionSecurity::None) {
        error = "--ca-file needs --ssl or --starttls";
        return std::nullopt;
    }
    if (parser.Given("--token-command") || options.oauth) {
        const char* option = options.oauth ? "--oauth" : "--token-command";
        if (options.oauth && parser.Given("--token-command")) {
            error = "--oauth and --token-command exclude each other";
            return std::nullopt;
        }
        if (!options.oauth && options.tokenCommand.empty()) {
            error = "--token-command needs a command";
            return std::nullopt;
        }
        if (!authGiven) {
            error = std::string(option) + " needs --auth-name";
            return std::nullopt;
        }
        if (!options.passwordFile.empty()) {
            error = std::string(option) + " and --password-file exclude each other";
            return std::nullopt;
        }
        if (account.Security() == ConnectionSecurity::None) {
            error = std::string(option) + " needs --ssl or --starttls: a token is never sent over a plain connection";
            return std::nullopt;
        }
        if (options.oauth) {
            choice.storedGrant = UserGrantTokens(options.authName, AbsolutePath(options.caFile));
            choice.tokens = choice.storedGrant;
        } else {
            choice.tokens = std::make_shared<CommandTokenSource>(options.tokenCommand);
        }
    }
    if (authGiven) {
        account.srvReqAuth = true;
        account.authName = options.authName;
    }
    choice.caFile = AbsolutePath(options.caFile);
    return choice;
}

PasswordResult ReadPassword(const ServerOptions& options, const WakePipe& wake, SmtpAccount& account,
                            std::string& error) {
    if (!account.srvReqAuth) return PasswordResult::Read;
    KeepSecretsOutOfCrashDumps();
    // A token login reads no password; its tokens are kept out of crash dumps all the same.
    if (!options.tokenCommand.empty() || options.oauth) return PasswordResult::Read;
    if (!options.passwordFile.empty()) {
        std::optional<std::string> read = ReadPasswordFile(AbsolutePath(options.passwordFile));
        if (!read) {
            error = "cannot read --password-file " + EscapeControlCharacters(options.passwordFile);
            return PasswordResult::Unavailable;
        }
        WipeSecret(account.authPass);
        account.authPass.swap(*read);
        return PasswordResult::Read;
    }
    if (const char* fromEnvironment = std::getenv("QUILLPOST_PASSWORD")) {
        CopySecret(fromEnvironment, account.authPass);
        return PasswordResult::Read;
    }
    switch (PromptHidden("Password for " + account.authName + ": ", wake, account.authPass)) {
        case PromptResult::Read: return PasswordResult::Read;
        case PromptResult::Interrupted: return PasswordResult::Interrupted;
        case PromptResult::NoTerminal: break;
    }
    error = "no password: give --password-file, set QUILLPOST_PASSWORD or run on a terminal";
    return PasswordResult::Unavailable;
}

std::optional<int> CheckStoredSignIn(const ServerChoice& choice, const char* command) {
    if (!choice.storedGrant) return std::nullopt;
    const AccessTokenResult first = choice.storedGrant->Current({});
    if (first && !first->empty()) return std::nullopt;
    std::fprintf(stderr, "quillpost-cli %s: Login failed: %s\n", command, first ? "" : first.error().text.c_str());
    return choice.storedGrant->NeedsSignIn() ? kSignInNeededExit : 1;
}

int FailureExit(const ServerChoice& choice) {
    return choice.storedGrant && choice.storedGrant->NeedsSignIn() ? kSignInNeededExit : 1;
}

}  // namespace quillpost::cli
