#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/server_options.h"
#include "cli/session_console.h"
#include "delivery/send_operation.h"
#include "delivery/session_reaper.h"
#include "options/send_account.h"
#include "platform/secret_memory.h"

namespace quillpost::cli {
namespace {

constexpr const char* kTestUsage =
    "Usage: quillpost-cli test-server --server HOST [--port N] [--ssl | --starttls]\n"
    "                                 [--auth-name NAME] [--password-file FILE] [--ca-file FILE]\n"
    "                                 [--timeout SECONDS]\n";

const CommandHelp& Help() {
    static const CommandHelp help{"test-server",
                                  kTestUsage,
                                  {"\nConnects to the SMTP server as send would, runs the greeting, EHLO, STARTTLS\n"
                                   "or TLS and the login, then QUIT: no message is sent. The exchange is printed\n"
                                   "line by line (\"<<< \" our side, \">>> \" the server's, \"--- \" the program's),\n"
                                   "then a verdict: the step that failed with the server's words, or that the\n"
                                   "server accepts this login.\n\nServer options:\n",
                                   ServerOptionsHelp(),
                                   "  --help            show this help\n"
                                   "\nExit status: 0 when the server accepts the connection and the login, 1 when\n"
                                   "not (or when the test was stopped), 2 for a usage error.\n"}};
    return help;
}

int Cancelled() {
    std::fputs("Stopped: the test was cancelled.\n", stderr);
    return 1;
}

}  // namespace

int RunTestServer(int argc, char** argv) {
    ArgumentParser parser(false);
    ServerOptions options;
    AddServerOptions(parser, options);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;
    std::string error;
    std::optional<ServerChoice> server = ReadServerOptions(parser, options, error);
    if (!server) return UsageError(Help(), error);

    WakePipe wake;
    if (!wake.Valid()) {
        std::fprintf(stderr, "quillpost-cli test-server: %s\n", std::strerror(errno));
        return 1;
    }
    InterruptHandlers handlers(wake);
    switch (ReadPassword(options, wake, server->account, error)) {
        case PasswordResult::Read: break;
        case PasswordResult::Interrupted: return Cancelled();
        case PasswordResult::Unavailable: return UsageError(Help(), error);
    }
    if (std::optional<int> exit = CheckStoredSignIn(*server, "test-server")) return *exit;

    Transcript transcript = Transcript::ToStandardOutput();
    auto receiver = std::make_shared<PrintingReceiver>(wake, transcript);
    SendServer target = SendServerFor(server->account);
    target.extraCaFile = server->caFile;
    // From here only the test holds the password.
    WipeSecret(server->account.authPass);
    target.accessToken = server->tokens;
    ConnectionTestReport result;
    ConnectionTestOperation test;
    const bool started = test.Start(std::move(target), server->timing, receiver,
                                    [&result, &receiver](const ConnectionTestReport& found) {
                                        result = found;
                                        receiver->PostEnd();
                                    });
    if (!started) {
        std::fprintf(stderr, "quillpost-cli test-server: the test could not be started: %s\n", std::strerror(errno));
        return 1;
    }
    if (WaitForSession(wake, *receiver) == 'c') {
        test.Cancel();
        JoinHandedSessions();
        std::fflush(stdout);
        return Cancelled();
    }
    test.Wait();
    PrintLogText("");
    PrintLogText(result.VerdictText());
    std::fflush(stdout);
    return result.verdict ? 0 : FailureExit(*server);
}

}  // namespace quillpost::cli
