#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/message_options.h"
#include "oauth/grant_token_source.h"
#include "cli/session_console.h"
#include "delivery/send_job.h"
#include "options/server_settings.h"

namespace quillpost::cli {

// The server options that send and test-server share, as typed.
struct ServerOptions {
    std::string server;
    std::string port;
    bool ssl = false;
    bool startTls = false;
    std::string authName;
    std::string passwordFile;
    std::string caFile;
    std::string timeout;
    std::string tokenCommand;
    bool oauth = false;
};

// Registers --server, --port, --ssl, --starttls, --auth-name, --password-file,
// --ca-file and --timeout, and refuses --password.
void AddServerOptions(ArgumentParser& parser, ServerOptions& options);

// Their help lines.
std::string_view ServerOptionsHelp();

// The account (without its password) and the waits the options ask for.
struct ServerChoice {
    SmtpAccount account;
    SessionTiming timing;
    std::string caFile;  // absolute; empty for none
    // For a login with an OAuth 2.0 bearer token instead of the password.
    std::shared_ptr<AccessTokenSource> tokens;
    std::shared_ptr<GrantTokenSource> storedGrant;  // with --oauth: the same source as tokens
};

// With --oauth, gets the first token before anything is sent, so that a
// missing or revoked sign-in ends the command at once: its exit status
// (kSignInNeededExit when the user must sign in again) after the reason is
// printed; nothing when the command goes on.
std::optional<int> CheckStoredSignIn(const ServerChoice& choice, const char* command);
// The exit status of a send or test that needs a new sign-in.
inline constexpr int kSignInNeededExit = 3;

// A failed command's exit status: kSignInNeededExit when the login failed for want of a sign-in.
int FailureExit(const ServerChoice& choice);
// Checks the options; nothing, with the usage error in error, when they are wrong.
std::optional<ServerChoice> ReadServerOptions(const ArgumentParser& parser, const ServerOptions& options,
                                              std::string& error);

enum class PasswordResult { Read, Interrupted, Unavailable };
// With --auth-name and no token login, puts the password into the account: from --password-file,
// else QUILLPOST_PASSWORD, else asked for on the terminal. Unavailable sets error.
PasswordResult ReadPassword(const ServerOptions& options, const WakePipe& wake, SmtpAccount& account,
                            std::string& error);

// A number of seconds, 0 only when zeroAllowed, at most a day.
std::optional<double> ParseSeconds(const std::string& text, bool zeroAllowed);
std::chrono::milliseconds ToMilliseconds(double seconds);

}  // namespace quillpost::cli
