#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/progress_bar.h"
#include "delivery/envelope.h"
#include "delivery/send_job.h"
#include "delivery/send_outcome.h"
#include "delivery/send_start.h"
#include "delivery/sent_history.h"
#include "delivery/temporary_message_file.h"
#include "options/send_account.h"
#include "platform/random.h"

namespace quillpost::cli {
namespace {

constexpr const char* kSendUsage =
    "Usage: quillpost-cli send [--text] --source FILE [--attach FILE]... [--subject TEXT]\n"
    "                          --from TEXT --to TEXT [--cc TEXT] [--bcc TEXT]\n"
    "                          --server HOST [--port N] [--ssl] [--auth-name NAME]\n"
    "                          [--password-file FILE] [--ca-file FILE] [--skip-invalid]\n"
    "                          [--sent-file FILE] [--skip-sent] [--keep-message FILE]\n"
    "                          [--timeout SECONDS] [--pause SECONDS]\n";

void PrintSendHelp() {
    std::fputs(kSendUsage, stdout);
    std::fputs("\nWrites an HTML page or a text file as a mail message and sends it over SMTP to\n"
               "every address of To, Cc and Bcc, each named in its own RCPT TO, at most 95 per\n"
               "connection. An address that appears twice, in any letter case, is sent once.\n"
               "The exchange with the server is printed line by line (\"<<< \" our side, \">>> \"\n"
               "the server's); the status goes to standard error.\n\nMessage options:\n",
               stdout);
    std::fputs(std::string(MessageOptionsHelp()).c_str(), stdout);
    std::fputs(
        "  --bcc TEXT        blind copies: in the envelope only, never in the message\n"
        "\nServer options:\n"
        "  --server HOST     the SMTP server, a host name or an IPv4 address\n"
        "  --port N          its TCP port (default 25, or 465 with --ssl)\n"
        "  --ssl             speak TLS from the first byte (implicit TLS, not STARTTLS); the\n"
        "                    server's certificate must be trusted and name HOST\n"
        "  --ca-file FILE    trust the CA certificates in FILE (PEM) besides the system's\n"
        "  --auth-name NAME  log in with AUTH LOGIN as NAME; the password is read from\n"
        "                    --password-file, else from the environment variable\n"
        "                    QUILLPOST_PASSWORD, else asked for on the terminal\n"
        "  --password-file FILE  the password: the file's first line\n"
        "  --timeout SECONDS the longest wait for each reply (default 60); the reply to\n"
        "                    the end of the message may take twice as long\n"
        "  --pause SECONDS   the pause between connections (default 3)\n"
        "\nRecipient options:\n"
        "  --skip-invalid    leave out addresses that are not of the form name@domain.tld\n"
        "                    (an address holding a control character is always left out)\n"
        "  --sent-file FILE  append every delivered address, and every address skipped\n"
        "                    as invalid, to FILE (one per line)\n"
        "  --skip-sent       first leave out the addresses already in --sent-file\n"
        "  --keep-message FILE  also write the message that is sent to FILE\n"
        "  --help            show this help\n"
        "\nRelative paths are taken from the current folder. Each value may also be given\n"
        "as --option=VALUE. Ctrl+C stops the send at once: nothing more is sent or recorded,\n"
        "and the server discards the message of the open connection.\n"
        "\nExit status: 0 when every recipient got the message, 1 when not (or when the\n"
        "send was stopped), 2 for a usage error.\n",
        stdout);
}

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "quillpost-cli send: %s\n%s", reason.c_str(), kSendUsage);
    return 2;
}

// Ctrl+C (and a polite kill) only writes a byte to this pipe; the main thread
// reads it and stops the session, as the log window's Cancel does.
int g_wakeWrite = -1;

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 'c';
    if (write(g_wakeWrite, &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

class WakePipe {
public:
    WakePipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~WakePipe() {
        if (read_ >= 0) close(read_);
        if (write_ >= 0) close(write_);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool valid() const { return read_ >= 0; }
    int readEnd() const { return read_; }
    int writeEnd() const { return write_; }
    void Post(char byte) const {
        if (write(write_, &byte, 1) < 0) {
            // Full: the reader wakes anyway.
        }
    }
    // Waits for a byte (at most timeoutMs, -1 for ever) and returns it, or 0.
    char Wait(int timeoutMs) const {
        pollfd wait{read_, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) <= 0) return 0;
        char byte = 0;
        return read(read_, &byte, 1) == 1 ? byte : 0;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

class InterruptHandlers {
public:
    explicit InterruptHandlers(int wakeWrite) {
        g_wakeWrite = wakeWrite;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a password prompt's read returns at once
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, &saved_[signal]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // A closed standard output must not kill the process before it cleans up.
        sigaction(SIGPIPE, &ignore, &saved_[SIGPIPE]);
    }
    ~InterruptHandlers() {
        for (auto& [signal, action] : saved_) sigaction(signal, &action, nullptr);
        g_wakeWrite = -1;
    }
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;

private:
    std::map<int, struct sigaction> saved_;
};

bool Interrupted(const WakePipe& wake) {
    return wake.Wait(0) == 'c';
}

int Cancelled() {
    std::fputs("Stopped: the send was cancelled.\n", stderr);
    return 1;
}

// Prints the session's lines as the log window shows them: the line ends at
// the end of a text dropped, one line end added.
void PrintLogText(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

// Runs on the session's thread; after a stop request the session calls it no more.
class PrintingReceiver final : public SessionReceiver {
public:
    explicit PrintingReceiver(const WakePipe& wake) : wake_(wake) {}

    void LogLine(std::string line) override { PrintLogText(line); }
    void Outcome(int outcome) override {
        {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
        }
        wake_.Post('o');
    }
    std::optional<int> outcome() const {
        std::lock_guard lock(mutex_);
        return outcome_;
    }

private:
    const WakePipe& wake_;
    mutable std::mutex mutex_;
    std::optional<int> outcome_;
};

std::optional<double> ParseSeconds(const std::string& text, bool zeroAllowed) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86'400) return std::nullopt;
    if (!zeroAllowed && seconds == 0) return std::nullopt;
    return seconds;
}

std::chrono::milliseconds ToMilliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

std::optional<int> ParsePort(const std::string& text) {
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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string password;
    int c;
    while ((c = std::fgetc(file.get())) != EOF && c != '\n') password += static_cast<char>(c);
    if (std::ferror(file.get())) return std::nullopt;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

enum class PromptResult { Read, NoTerminal, Interrupted };

// Asks on the controlling terminal with echo off; the terminal is restored
// whatever happens, also on Ctrl+C.
PromptResult PromptPassword(const std::string& name, const WakePipe& wake, std::string& password) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return PromptResult::NoTerminal;
    termios saved{};
    if (tcgetattr(tty, &saved) != 0) {
        close(tty);
        return PromptResult::NoTerminal;
    }
    const std::string prompt = "Password for " + name + ": ";
    if (write(tty, prompt.data(), prompt.size()) < 0) {
        // The prompt is a courtesy; reading still works.
    }
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);

    PromptResult result = PromptResult::Read;
    password.clear();
    for (;;) {
        pollfd waits[2] = {{tty, POLLIN, 0}, {wake.readEnd(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
        if (waits[1].revents & POLLIN) {
            result = PromptResult::Interrupted;
            break;
        }
        if (!(waits[0].revents & (POLLIN | POLLHUP))) continue;
        char c;
        const ssize_t got = read(tty, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n' || c == '\r') break;
        password += c;
    }
    tcsetattr(tty, TCSAFLUSH, &saved);
    if (result == PromptResult::Interrupted && write(tty, "\n", 1) < 0) {
        // Only cosmetic.
    }
    close(tty);
    return result;
}

struct SendOptions {
    std::string bcc;
    std::string server;
    std::string port;
    bool ssl = false;
    std::string authName;
    std::string passwordFile;
    std::string caFile;
    bool skipInvalid = false;
    std::string sentFile;
    bool skipSent = false;
    std::string keepMessage;
    std::string timeout;
    std::string pause;
};

// The usage error for a field the send job's checks refused.
std::string FieldUsageError(const FieldProblem& problem) {
    switch (problem.field) {
    case SendField::SourceFile:
        return "--source is required";
    case SendField::MailFrom:
        return problem.empty ? "--from is required" : "--from holds no address";
    case SendField::MailTo:
        return "--to is required";
    }
    return problem.text;
}

}  // namespace

int RunSend(int argc, char** argv) {
    ArgumentParser parser;
    SendOptions send;
    for (const auto& [name, flag] : {std::pair<std::string_view, bool*>{"--ssl", &send.ssl},
                                     {"--skip-invalid", &send.skipInvalid},
                                     {"--skip-sent", &send.skipSent}})
        parser.AddSwitch(name, *flag);
    for (const auto& [name, value] : {std::pair<std::string_view, std::string*>{"--bcc", &send.bcc},
                                      {"--server", &send.server},
                                      {"--port", &send.port},
                                      {"--auth-name", &send.authName},
                                      {"--password-file", &send.passwordFile},
                                      {"--ca-file", &send.caFile},
                                      {"--sent-file", &send.sentFile},
                                      {"--keep-message", &send.keepMessage},
                                      {"--timeout", &send.timeout},
                                      {"--pause", &send.pause}})
        parser.AddValue(name, *value);
    parser.AddRefused("--password",
                      "a password is never taken from the command line; use --password-file or QUILLPOST_PASSWORD");
    std::string error;
    switch (parser.Parse(argc, argv, error)) {
    case ArgumentParser::Result::Help:
        PrintSendHelp();
        return 0;
    case ArgumentParser::Result::Invalid:
        return UsageError(error);
    case ArgumentParser::Result::Parsed:
        break;
    }
    const bool authGiven = parser.Given("--auth-name");

    const MessageOptions& message = parser.Message();
    SendFields fields{AbsolutePath(message.source), message.subject, message.from, message.to, message.cc, send.bcc};
    if (const std::optional<FieldProblem> problem = CheckSendFields(fields)) return UsageError(FieldUsageError(*problem));
    if (send.server.empty()) return UsageError("--server is required");
    SmtpAccount account;
    account.SmtpServer = send.server;
    account.SrvReqSSL = send.ssl ? 1 : 0;
    account.SmtpPort = send.ssl ? 465 : 25;
    if (parser.Given("--port")) {
        const std::optional<int> parsed = ParsePort(send.port);
        if (!parsed) return UsageError("--port needs a number from 1 to 65535");
        account.SmtpPort = *parsed;
    }
    SessionTiming timing;
    if (parser.Given("--timeout")) {
        const std::optional<double> seconds = ParseSeconds(send.timeout, false);
        if (!seconds) return UsageError("--timeout needs a number of seconds above 0");
        timing.replyTimeout = ToMilliseconds(*seconds);
        timing.finalReplyTimeout = 2 * timing.replyTimeout;
    }
    if (parser.Given("--pause")) {
        const std::optional<double> seconds = ParseSeconds(send.pause, true);
        if (!seconds) return UsageError("--pause needs a number of seconds, 0 or more");
        timing.batchPause = ToMilliseconds(*seconds);
    }
    if (authGiven && send.authName.empty()) return UsageError("--auth-name needs a name");
    if (!authGiven && !send.passwordFile.empty()) return UsageError("--password-file needs --auth-name");
    if (send.skipSent && send.sentFile.empty()) return UsageError("--skip-sent needs --sent-file");
    if (!send.caFile.empty() && access(send.caFile.c_str(), R_OK) != 0) {
        return UsageError("cannot read --ca-file " + send.caFile);
    }
    if (!send.caFile.empty() && !send.ssl) return UsageError("--ca-file needs --ssl");

    // No last-sent record here: --skip-sent says the file was written for this message.
    const std::string sentFile = AbsolutePath(send.sentFile);
    const SentHistory history = SentHistory::Declared(send.skipSent, sentFile);
    EnvelopeResult envelope = BuildEnvelope(fields, history.SkippedAddressesPath(true));
    if (envelope.problem) return UsageError(FieldUsageError(*envelope.problem));
    if (envelope.nobodyLeft) {
        if (send.skipSent) {
            std::fprintf(stderr, "Every recipient is already in %s: the message was sent to all of them before.\n"
                                 "To send it again, leave out --skip-sent.\n",
                         sentFile.c_str());
            return 0;
        }
        return UsageError("--to, --cc and --bcc hold no address");
    }

    WakePipe wake;
    if (!wake.valid()) {
        std::fprintf(stderr, "quillpost-cli send: %s\n", std::strerror(errno));
        return 1;
    }
    InterruptHandlers handlers(wake.writeEnd());

    if (authGiven) {
        account.SrvReqAuth = 1;
        account.AuthName = send.authName;
        if (!send.passwordFile.empty()) {
            std::optional<std::string> read = ReadPasswordFile(AbsolutePath(send.passwordFile));
            if (!read) return UsageError("cannot read --password-file " + send.passwordFile);
            account.AuthPass = std::move(*read);
        } else if (const char* fromEnvironment = std::getenv("QUILLPOST_PASSWORD")) {
            account.AuthPass = fromEnvironment;
        } else {
            switch (PromptPassword(send.authName, wake, account.AuthPass)) {
            case PromptResult::Read:
                break;
            case PromptResult::Interrupted:
                return Cancelled();
            case PromptResult::NoTerminal:
                return UsageError("no password: give --password-file, set QUILLPOST_PASSWORD or run on a terminal");
            }
        }
    }

    std::fprintf(stderr, "%s\n", std::string(kCreatingEmailStatus).c_str());
    SeedRandomOnce();
    MessageSpec spec = ToMessageSpec(message, "");
    std::unique_ptr<TerminalProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        spec.progress = bar.get();
    }
    std::string errorText;
    std::shared_ptr<TemporaryMessageFile> messageFile = WriteTemporaryMessage(message.type, spec, errorText);
    bar.reset();
    if (!messageFile) {
        std::fprintf(stderr, "%s\n", errorText.c_str());
        return 1;
    }
    if (!send.keepMessage.empty()) {
        std::error_code copyError;
        std::filesystem::copy_file(messageFile->path(), AbsolutePath(send.keepMessage),
                                   std::filesystem::copy_options::overwrite_existing, copyError);
        if (copyError) {
            std::fprintf(stderr, "quillpost-cli send: cannot write --keep-message %s: %s\n", send.keepMessage.c_str(),
                         copyError.message().c_str());
            return 1;
        }
    }
    if (Interrupted(wake)) return Cancelled();

    auto receiver = std::make_shared<PrintingReceiver>(wake);
    SendJob job = NewSendJob(account, std::move(envelope.envelope), messageFile, send.skipInvalid ? 1 : 0, sentFile,
                             receiver);
    job.ExtraCaFile = AbsolutePath(send.caFile);
    job.Timing = timing;

    std::fprintf(stderr, "%s\n", std::string(kSendingEmailStatus).c_str());
    std::jthread session = StartSend(std::move(job), UsesSecureSession(account), history);
    for (;;) {
        const char event = wake.Wait(-1);
        if (event == 'o') break;
        if (event == 'c') {
            // From here the session sends, records and prints nothing more.
            session.request_stop();
            session.join();
            return Cancelled();
        }
    }
    session.join();

    const OutcomeReport report = DescribeOutcome(receiver->outcome().value_or(0));
    for (const std::string& text : report.logTexts) PrintLogText(text);
    std::fprintf(stderr, "%s\n", std::string(report.status).c_str());
    return report.delivered ? 0 : 1;
}

}  // namespace quillpost::cli
