#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/progress_bar.h"
#include "cli/server_options.h"
#include "cli/session_console.h"
#include "delivery/envelope.h"
#include "delivery/send_job.h"
#include "delivery/send_outcome.h"
#include "delivery/send_start.h"
#include "delivery/sent_history.h"
#include "delivery/temporary_message_file.h"
#include "options/send_account.h"
#include "platform/file_io.h"
#include "platform/random.h"
#include "platform/secret_memory.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"

namespace quillpost::cli {
namespace {

constexpr const char* kSendUsage =
    "Usage: quillpost-cli send [--text | --text-alternative] [--no-scripts] [--strict]\n"
    "                          --source FILE [--attach FILE]...\n"
    "                          [--subject TEXT] --from TEXT --to TEXT [--cc TEXT] [--bcc TEXT]\n"
    "                          --server HOST [--port N] [--ssl | --starttls] [--auth-name NAME]\n"
    "                          [--password-file FILE] [--ca-file FILE] [--skip-invalid]\n"
    "                          [--sent-file FILE] [--skip-sent] [--keep-message FILE]\n"
    "                          [--timeout SECONDS] [--pause SECONDS]\n"
    "                          [--recipients-file FILE]...\n";

void PrintSendHelp() {
    std::fputs(kSendUsage, stdout);
    std::fputs("\nWrites an HTML page or a text file as a mail message and sends it over SMTP to\n"
               "every address of To, Cc and Bcc, each named in its own RCPT TO, at most 95 per\n"
               "connection. An address that appears twice, in any letter case, is sent once.\n"
               "The exchange with the server is printed line by line (\"<<< \" our side, \">>> \"\n"
               "the server's); the status goes to standard error.\n\nMessage options:\n",
               stdout);
    std::fputs(std::string(MessageOptionsHelp()).c_str(), stdout);
    std::fputs(std::string(StrictOptionHelp()).c_str(), stdout);
    std::fputs(
        "                    (nothing is sent then)\n"
        "  --bcc TEXT        blind copies: in the envelope only, never in the message\n"
        "\nServer options:\n",
        stdout);
    std::fputs(std::string(ServerOptionsHelp()).c_str(), stdout);
    std::fputs(
        "  --pause SECONDS   the pause between connections (default 3)\n"
        "\nRecipient options:\n"
        "  --recipients-file FILE  send to the recipients of FILE as blind copies too,\n"
        "                    after To, Cc and Bcc, in the file's order; repeat for more\n"
        "                    files. One recipient per line: an address, or a name, a\n"
        "                    comma and an address (a saved or exported recipient list)\n"
        "  --skip-invalid    leave out addresses that are not of the form name@domain.tld,\n"
        "                    in the envelope and in To and Cc (an address holding a control\n"
        "                    character, or a blank between two of its characters, is\n"
        "                    always left out)\n"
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

int Cancelled() {
    std::fflush(stdout);
    std::fputs("Stopped: the send was cancelled.\n", stderr);
    return 1;
}

struct SendOptions {
    std::string bcc;
    ServerOptions server;
    bool skipInvalid = false;
    std::string sentFile;
    bool skipSent = false;
    bool strict = false;
    std::string keepMessage;
    std::string pause;
    std::vector<std::string> recipientFiles;
};

// A file named on the command line that cannot be used: its message on one line.
int InputError(std::string_view message) {
    std::string line;
    for (std::size_t at = 0; at < message.size(); ++at) {
        if (message[at] == '\n') {
            if (line.empty() || line.back() != ' ') line.push_back(' ');
        } else {
            line.push_back(message[at]);
        }
    }
    std::fprintf(stderr, "quillpost-cli send: %s\n", line.c_str());
    return 2;
}

// A file's recipients as the window's Bcc field takes them, so that the envelope
// parses, deduplicates and skips them as it does the typed fields.
void AppendToBcc(std::string& bcc, const std::vector<RecipientEntry>& entries) {
    std::size_t size = bcc.size();
    for (const RecipientEntry& entry : entries) size += entry.address.size() + 2;
    bcc.reserve(size + 2);
    for (const RecipientEntry& entry : entries) {
        if (!bcc.empty()) {
            bcc.push_back(';');
            bcc.push_back(' ');
        }
        bcc.append(entry.address);
    }
}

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
    BufferLogOutput();
    ArgumentParser parser;
    SendOptions send;
    AddServerOptions(parser, send.server);
    for (const auto& [name, flag] : {std::pair<std::string_view, bool*>{"--skip-invalid", &send.skipInvalid},
                                     {"--skip-sent", &send.skipSent},
                                     {"--strict", &send.strict}})
        parser.AddSwitch(name, *flag);
    for (const auto& [name, value] : {std::pair<std::string_view, std::string*>{"--bcc", &send.bcc},
                                      {"--sent-file", &send.sentFile},
                                      {"--keep-message", &send.keepMessage},
                                      {"--pause", &send.pause}})
        parser.AddValue(name, *value);
    parser.AddList("--recipients-file", send.recipientFiles);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, PrintSendHelp, UsageError)) return *exit;
    std::string error;

    const MessageOptions& message = parser.Message();
    MessageFields fields;
    fields.MailType = message.type == MailType::Text ? 1 : 0;
    fields.SourceFile = AbsolutePath(message.source);
    fields.MailSubject = message.subject;
    fields.MailFrom = message.from;
    fields.MailTo = message.to;
    fields.MailCc = message.cc;
    fields.MailBcc = send.bcc;
    for (const std::string& file : send.recipientFiles) {
        const std::string path = AbsolutePath(file);
        const RecipientFileResult loaded = LoadRecipientFile(path);
        if (!loaded.ok()) return InputError(RecipientFileMessage(loaded, path));
        AppendToBcc(fields.MailBcc, loaded.entries);
    }
    if (const std::optional<FieldProblem> problem = CheckSendFields(fields)) return UsageError(FieldUsageError(*problem));
    std::optional<ServerChoice> server = ReadServerOptions(parser, send.server, error);
    if (!server) return UsageError(error);
    SmtpAccount& account = server->account;
    SessionTiming& timing = server->timing;
    if (parser.Given("--pause")) {
        const std::optional<double> seconds = ParseSeconds(send.pause, true);
        if (!seconds) return UsageError("--pause needs a number of seconds, 0 or more");
        timing.batchPause = ToMilliseconds(*seconds);
    }
    if (send.skipSent && send.sentFile.empty()) return UsageError("--skip-sent needs --sent-file");

    // No last-sent record here: --skip-sent says the file was written for this message.
    const std::string sentFile = AbsolutePath(send.sentFile);
    const SentHistory history = SentHistory::Declared(send.skipSent, sentFile);
    EnvelopeResult envelope = BuildEnvelope(fields, history.SkippedAddressesPath(true));
    if (envelope.problem) return UsageError(FieldUsageError(*envelope.problem));
    if (!envelope.sentFileRefusal.empty()) {
        std::fprintf(stderr, "quillpost-cli send: %s\n", envelope.sentFileRefusal.c_str());
        return 1;
    }
    if (envelope.nobodyLeft) {
        if (send.skipSent) {
            std::fprintf(stderr, "Every recipient is already in %s: the message was sent to all of them before.\n"
                                 "To send it again, leave out --skip-sent.\n",
                         EscapeControlCharacters(sentFile).c_str());
            return 0;
        }
        return UsageError(send.recipientFiles.empty() ? "--to, --cc and --bcc hold no address"
                                                      : "--to, --cc, --bcc and --recipients-file hold no address");
    }

    WakePipe wake;
    if (!wake.valid()) {
        std::fprintf(stderr, "quillpost-cli send: %s\n", std::strerror(errno));
        return 1;
    }
    InterruptHandlers handlers(wake);
    switch (ReadPassword(send.server, wake, account, error)) {
    case PasswordResult::Read:
        break;
    case PasswordResult::Interrupted:
        return Cancelled();
    case PasswordResult::Unavailable:
        return UsageError(error);
    }
    if (std::optional<int> exit = CheckStoredSignIn(*server, "send")) return *exit;

    std::fprintf(stderr, "%s\n", std::string(kCreatingEmailStatus).c_str());
    // What killed sends of this user left; files a running send holds stay.
    RemoveLeftoverMessageFiles();
    SeedRandomOnce();
    MessageSpec spec = ToMessageSpec(message, "");
    spec.skipInvalidAddresses = send.skipInvalid;
    std::unique_ptr<TerminalProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        spec.progress = bar.get();
    }
    MessageNotes notes;
    spec.notes = &notes;
    std::string errorText;
    MessageFailureCause cause;
    std::shared_ptr<TemporaryMessageFile> messageFile = WriteTemporaryMessage(message.type, spec, errorText, &cause);
    bar.reset();
    if (!messageFile) {
        std::fprintf(stderr, "%s\n", AddCauseLine(errorText, cause).c_str());
        return 1;
    }
    if (WarnAboutMissingReferences("send", notes, message) && send.strict) return 1;
    if (!send.keepMessage.empty()) {
        if (!CopyFileContents(messageFile->path(), AbsolutePath(send.keepMessage))) {
            std::fprintf(stderr, "quillpost-cli send: cannot write --keep-message %s: %s\n",
                         EscapeControlCharacters(send.keepMessage).c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    if (Interrupted(wake)) return Cancelled();

    auto receiver = std::make_shared<PrintingReceiver>(wake);
    SendJob job = NewSendJob(account, std::move(envelope.envelope), messageFile, send.skipInvalid ? 1 : 0, sentFile,
                             receiver);
    // From here only the session holds the password.
    WipeSecret(account.AuthPass);
    job.ExtraCaFile = server->caFile;
    job.AccessToken = server->tokens;
    job.Timing = timing;

    std::fprintf(stderr, "%s\n", std::string(kSendingEmailStatus).c_str());
    std::jthread session = StartSend(std::move(job), account.Security(), history);
    if (WaitForSession(wake, *receiver) == 'c') {
        // From here the session sends, records and prints nothing more.
        session.request_stop();
        session.join();
        return Cancelled();
    }
    session.join();

    const std::optional<SendSummary> summary = receiver->summary();
    const OutcomeReport report = summary ? DescribeOutcome(*summary) : DescribeOutcome(0);
    for (const std::string& text : report.logTexts) PrintLogText(text);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", std::string(report.status).c_str());
    return report.delivered ? 0 : FailureExit(*server);
}

}  // namespace quillpost::cli
