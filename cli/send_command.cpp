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
#include "delivery/recipient_parsing.h"
#include "delivery/send_job.h"
#include "delivery/sent_addresses.h"
#include "delivery/smtp_session.h"
#include "mime/message_file.h"
#include "platform/program_settings.h"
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

// The message file of one send: made empty and private by mkstemp, removed
// when the send is over, whatever its end.
class TemporaryMessageFile {
public:
    TemporaryMessageFile() {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) folder = "/tmp";
        std::string pattern = (folder / "EMLXXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return;
        close(fd);
        path_ = pattern;
    }
    ~TemporaryMessageFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    TemporaryMessageFile(const TemporaryMessageFile&) = delete;
    TemporaryMessageFile& operator=(const TemporaryMessageFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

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

std::string SendFailureText() {
    std::string text = "Failed to sent email.";
    const std::string support = ProgramSettings::Installed().Value("support_address");
    text += " Please check the SMTP settings";
    if (!support.empty()) text += ", or contact <" + support + "> with the information above";
    return text + ".";
}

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
    bool authGiven = false;
    std::string passwordFile;
    std::string caFile;
    bool skipInvalid = false;
    std::string sentFile;
    bool skipSent = false;
    std::string keepMessage;
    std::string timeout;
    std::string pause;
};

}  // namespace

int RunSend(int argc, char** argv) {
    MessageOptionParser parser;
    SendOptions send;
    std::map<std::string_view, bool> given;
    for (int index = 0; index < argc;) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            PrintSendHelp();
            return 0;
        }
        std::string error;
        switch (parser.Take(argc, argv, index, error)) {
        case OptionResult::Taken:
            continue;
        case OptionResult::Invalid:
            return UsageError(error);
        case OptionResult::NotMine:
            break;
        }
        const std::pair<std::string_view, bool*> switches[] = {
            {"--ssl", &send.ssl}, {"--skip-invalid", &send.skipInvalid}, {"--skip-sent", &send.skipSent}};
        bool isSwitch = false;
        for (const auto& [name, flag] : switches) {
            if (argument == name) {
                *flag = true;
                ++index;
                isSwitch = true;
                break;
            }
        }
        if (isSwitch) continue;
        const std::pair<std::string_view, std::string*> values[] = {
            {"--bcc", &send.bcc},           {"--server", &send.server},
            {"--port", &send.port},         {"--auth-name", &send.authName},
            {"--password-file", &send.passwordFile}, {"--ca-file", &send.caFile},
            {"--sent-file", &send.sentFile}, {"--keep-message", &send.keepMessage},
            {"--timeout", &send.timeout},   {"--pause", &send.pause}};
        bool taken = false;
        for (const auto& [name, value] : values) {
            bool missing = false;
            if (!TakeValueOption(argc, argv, index, name, *value, missing)) continue;
            if (missing) return UsageError("option " + std::string(name) + " needs a value");
            if (given[name]) return UsageError("option " + std::string(name) + " is given twice");
            given[name] = true;
            taken = true;
            break;
        }
        if (taken) continue;
        if (argument == "--password" || argument.substr(0, 11) == "--password=") {
            return UsageError("a password is never taken from the command line; use --password-file or "
                              "QUILLPOST_PASSWORD");
        }
        if (argument.substr(0, 1) == "-") return UsageError("unknown option " + std::string(argument));
        return UsageError("unexpected argument " + std::string(argument));
    }
    send.authGiven = given["--auth-name"];

    const MessageOptions& message = parser.Options();
    if (message.source.empty()) return UsageError("--source is required");
    if (message.from.empty()) return UsageError("--from is required");
    if (message.to.empty()) return UsageError("--to is required");
    if (send.server.empty()) return UsageError("--server is required");
    int port = send.ssl ? 465 : 25;
    if (given["--port"]) {
        const std::optional<int> parsed = ParsePort(send.port);
        if (!parsed) return UsageError("--port needs a number from 1 to 65535");
        port = *parsed;
    }
    SessionTiming timing;
    if (given["--timeout"]) {
        const std::optional<double> seconds = ParseSeconds(send.timeout, false);
        if (!seconds) return UsageError("--timeout needs a number of seconds above 0");
        timing.replyTimeout = ToMilliseconds(*seconds);
        timing.finalReplyTimeout = 2 * timing.replyTimeout;
    }
    if (given["--pause"]) {
        const std::optional<double> seconds = ParseSeconds(send.pause, true);
        if (!seconds) return UsageError("--pause needs a number of seconds, 0 or more");
        timing.batchPause = ToMilliseconds(*seconds);
    }
    if (send.authGiven && send.authName.empty()) return UsageError("--auth-name needs a name");
    if (!send.authGiven && !send.passwordFile.empty()) return UsageError("--password-file needs --auth-name");
    if (send.skipSent && send.sentFile.empty()) return UsageError("--skip-sent needs --sent-file");
    if (!send.caFile.empty() && access(send.caFile.c_str(), R_OK) != 0) {
        return UsageError("cannot read --ca-file " + send.caFile);
    }
    if (!send.caFile.empty() && !send.ssl) return UsageError("--ca-file needs --ssl");

    // The envelope, as the send job builds it: the first From address is the
    // sender; To, Cc and Bcc go through one skip set, already-sent addresses first.
    AddressList fromList;
    ParseRecipients(message.from, fromList);
    if (fromList.empty()) return UsageError("--from holds no address");
    SkipSet skip;
    const std::string sentFile = AbsolutePath(send.sentFile);
    if (send.skipSent) LoadSentAddresses(sentFile, skip);
    AddressList recipients;
    for (std::string_view field : {std::string_view(message.to), std::string_view(message.cc), std::string_view(send.bcc)}) {
        ParseRecipients(field, recipients, &skip);
    }
    if (recipients.empty()) {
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

    std::string password;
    if (send.authGiven) {
        if (!send.passwordFile.empty()) {
            std::optional<std::string> read = ReadPasswordFile(AbsolutePath(send.passwordFile));
            if (!read) return UsageError("cannot read --password-file " + send.passwordFile);
            password = std::move(*read);
        } else if (const char* fromEnvironment = std::getenv("QUILLPOST_PASSWORD")) {
            password = fromEnvironment;
        } else {
            switch (PromptPassword(send.authName, wake, password)) {
            case PromptResult::Read:
                break;
            case PromptResult::Interrupted:
                return Cancelled();
            case PromptResult::NoTerminal:
                return UsageError("no password: give --password-file, set QUILLPOST_PASSWORD or run on a terminal");
            }
        }
    }

    std::fputs("Creating email...\n", stderr);
    TemporaryMessageFile messageFile;
    if (messageFile.path().empty()) {
        std::fprintf(stderr, "quillpost-cli send: cannot create a temporary file: %s\n", std::strerror(errno));
        return 1;
    }
    SeedRandomOnce();
    MessageSpec spec = ToMessageSpec(message, messageFile.path());
    std::unique_ptr<TerminalProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        spec.progress = bar.get();
    }
    std::string errorText;
    const bool written = CreateMessageFile(message.type, spec, errorText);
    bar.reset();
    if (!written) {
        std::fprintf(stderr, "%s\n", errorText.c_str());
        return 1;
    }
    if (!send.keepMessage.empty()) {
        std::error_code error;
        std::filesystem::copy_file(messageFile.path(), AbsolutePath(send.keepMessage),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "quillpost-cli send: cannot write --keep-message %s: %s\n", send.keepMessage.c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    if (Interrupted(wake)) return Cancelled();

    SendJob job;
    job.SmtpServer = send.server;
    job.SmtpPort = port;
    job.SenderAddress = fromList.front();
    job.RecipientList = std::move(recipients);
    job.SrvReqAuth = send.authGiven ? 1 : 0;
    job.AuthName = send.authName;
    job.AuthPass = std::move(password);
    job.MessageFilePath = messageFile.path();
    job.SkipInvalidEmails = send.skipInvalid ? 1 : 0;
    job.SentFilePath = sentFile;
    job.ExtraCaFile = AbsolutePath(send.caFile);
    job.Timing = timing;
    auto receiver = std::make_shared<PrintingReceiver>(wake);
    job.NotifyReceiver = receiver;

    std::fputs("Sending email...\n", stderr);
    std::jthread session = StartSendSession(std::move(job), send.ssl);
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

    const bool delivered = receiver->outcome() == 1;
    if (delivered) {
        PrintLogText("\r\nSent email successfully.");
    } else {
        PrintLogText("");
        PrintLogText(SendFailureText());
    }
    std::fputs(delivered ? "Sending email...OK\n" : "Sending email...Failure\n", stderr);
    return delivered ? 0 : 1;
}

}  // namespace quillpost::cli
