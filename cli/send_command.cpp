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

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/progress_bar.h"
#include "cli/server_options.h"
#include "cli/session_console.h"
#include "delivery/envelope.h"
#include "delivery/send_operation.h"
#include "delivery/send_outcome.h"
#include "delivery/sent_history.h"
#include "delivery/session_reaper.h"
#include "options/send_account.h"
#include "platform/file_io.h"
#include "platform/program_settings.h"
#include "platform/random.h"
#include "platform/secret_memory.h"
#include "platform/text.h"
#include "cli/merge_run.h"
#include "delivery/send_rate.h"
#include "delivery/suppression_list.h"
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
    "                          [--timeout SECONDS] [--pause SECONDS] [--skip-missing-attachments]\n"
    "                          [--recipients-file FILE]... [--quiet | --log FILE] [bulk headers]\n"
    "       quillpost-cli send ... --merge LIST [--suppress FILE]... [--rate N/minute|hour|day]\n";

// Exit statuses beyond 0 (every recipient got it), 1 (failure), 2 (usage) and
// kSignInNeededExit.
constexpr int kExitRefusals = 4;

const CommandHelp& Help() {
    static const CommandHelp help{
        "send",
        kSendUsage,
        {"\nWrites an HTML page or a text file as a mail message and sends it over SMTP to\n"
         "every address of To, Cc and Bcc, each named in its own RCPT TO, at most 95 per\n"
         "connection. An address that appears twice, in any letter case, is sent once.\n"
         "The exchange with the server is printed line by line (\"<<< \" our side, \">>> \"\n"
         "the server's, \"--- \" the program's remarks), then a summary: how many\n"
         "recipients got the message, each address the server refused with its reply,\n"
         "those skipped and those not attempted. The status goes to standard error,\n"
         "with a progress bar when it is a terminal.\n\nMessage options:\n",
         MessageOptionsHelp(), StrictOptionHelp(), "                    (nothing is sent then)\n",
         SkipMissingAttachmentsHelp(), BulkHeaderOptionsHelp(), MergeOptionsHelp(),
         "  --rate N/minute|hour|day\n"
         "                    with --merge: at most N messages a minute, hour or day, for a\n"
         "                    provider's sending limit (one message a recipient; with\n"
         "                    --merge the pause is 0 unless given)\n",
         "  --bcc TEXT        blind copies: in the envelope only, never in the message\n"
         "\nServer options:\n",
         ServerOptionsHelp(),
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
         "                    as invalid, to FILE (one per line); when FILE cannot be\n"
         "                    written the send stops after the message under way\n"
         "  --skip-sent       first leave out the addresses already in --sent-file\n"
         "  --keep-message FILE  also write the message that is sent to FILE\n"
         "\nOutput options:\n"
         "  --quiet           print only the summary, not the exchange with the server\n"
         "  --log FILE        write the exchange to FILE instead of standard output; the\n"
         "                    summary is still printed\n"
         "  --help            show this help\n"
         "\nRelative paths are taken from the current folder. Each value may also be given\n"
         "as --option=VALUE. Ctrl+C stops the send at once: nothing more is sent or recorded,\n"
         "and the server discards the message of the open connection.\n"
         "\nExit status: 0 when every recipient got the message; 4 when the send ran to its\n"
         "end and delivered, but the server refused some addresses (named in the summary);\n"
         "1 when the send failed or stopped early (or was stopped) or reached nobody; 2 for\n"
         "a usage error or an --attach file that cannot be used; 3 when the login needs a\n"
         "new sign-in (quillpost-cli sign-in).\n"}};
    return help;
}

// Flushes the log first, so that lines still buffered on standard output appear before the notice
// when both streams go to the same terminal.
int Cancelled() {
    std::fflush(stdout);
    std::fputs("Stopped: the send was cancelled.\n", stderr);
    return 1;
}

int ExitStatusOf(SendResult result) {
    switch (result) {
        case SendResult::Delivered: return 0;
        case SendResult::DeliveredWithRefusals: return kExitRefusals;
        case SendResult::Failed: break;
    }
    return 1;
}

struct SendOptions {
    std::string bcc;
    ServerOptions server;
    bool skipInvalid = false;
    std::string sentFile;
    bool skipSent = false;
    bool skipMissingAttachments = false;
    bool quiet = false;
    std::string log;
    bool strict = false;
    std::string keepMessage;
    std::string pause;
    std::vector<std::string> recipientFiles;
    std::string merge;
    std::vector<std::string> suppress;
    std::string rate;
};

// A file named on the command line that cannot be used: its message on one line.
int InputError(std::string_view message) {
    std::string line;
    for (std::size_t at = 0; at < message.size(); ++at) {
        if (message[at] == '\n') {
            // Turns a run of line breaks into one space, and adds none after an existing space:
            // "cannot read\n\nlist.txt" becomes "cannot read list.txt".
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
    // Sums the final length up front, with two characters per entry for the separator, so a long
    // recipient list does not make the string grow again and again.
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
std::string FieldUsageError(const Failure<FieldProblem>& failure) {
    const FieldProblem& problem = failure.cause;
    switch (problem.field) {
        case SendField::SourceFile: return "--source is required";
        case SendField::MailFrom: return problem.empty ? "--from is required" : "--from holds no address";
        case SendField::MailTo: return "--to is required";
    }
    return failure.text;
}

}  // namespace

int RunSend(int argc, char** argv) {
    BufferLogOutput();
    ArgumentParser parser;
    SendOptions send;
    AddServerOptions(parser, send.server);
    for (const auto& [name, flag] : {std::pair<std::string_view, bool*>{"--skip-invalid", &send.skipInvalid},
                                     {"--skip-sent", &send.skipSent},
                                     {"--skip-missing-attachments", &send.skipMissingAttachments},
                                     {"--quiet", &send.quiet},
                                     {"--strict", &send.strict}})
        parser.AddSwitch(name, *flag);
    for (const auto& [name, value] : {std::pair<std::string_view, std::string*>{"--bcc", &send.bcc},
                                      {"--sent-file", &send.sentFile},
                                      {"--keep-message", &send.keepMessage},
                                      {"--pause", &send.pause},
                                      {"--log", &send.log}})
        parser.AddValue(name, *value);
    parser.AddList("--recipients-file", send.recipientFiles);
    parser.AddValue("--merge", send.merge);
    parser.AddList("--suppress", send.suppress);
    parser.AddValue("--rate", send.rate);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;
    const bool merge = parser.Given("--merge");
    if (merge) {
        if (!parser.Message().to.empty() || !parser.Message().cc.empty() || !send.bcc.empty() ||
            !send.recipientFiles.empty())
            return UsageError(Help(),
                              "--merge sends each row of the list its own message: --to, --cc, --bcc and "
                              "--recipients-file are not used with it");
        if (!send.keepMessage.empty())
            return UsageError(Help(), "--keep-message writes one message; --merge makes one a row");
    } else {
        if (parser.Given("--rate")) return UsageError(Help(), "--rate is for --merge");
        if (std::string problem = FieldsWithoutListText(parser.Message()); !problem.empty())
            return UsageError(Help(), problem);
    }
    std::optional<SendRate> rate;
    if (parser.Given("--rate") && !(rate = ParseSendRate(send.rate)))
        return UsageError(Help(), "--rate takes N/minute, N/hour or N/day");
    std::string error;

    const MessageDraft& message = parser.Message();
    MessageDraft draft = ResolvedDraft(message);
    draft.bcc = send.bcc;
    draft.skipInvalidAddresses = send.skipInvalid;
    for (const std::string& file : send.recipientFiles) {
        const std::string path = AbsolutePath(file);
        const Result<RecipientFile, RecipientFileCause> loaded = LoadRecipientFile(path);
        if (!loaded) return InputError(loaded.error().text);
        AppendToBcc(draft.bcc, loaded->entries);
    }
    if (const Result<void, FieldProblem> checked = merge ? CheckMergeSendFields(draft) : CheckSendFields(draft);
        !checked)
        return UsageError(Help(), FieldUsageError(checked.error()));
    std::optional<ServerChoice> server = ReadServerOptions(parser, send.server, error);
    if (!server) return UsageError(Help(), error);
    SmtpAccount& account = server->account;
    SessionTiming& timing = server->timing;
    if (parser.Given("--pause")) {
        const std::optional<double> seconds = ParseSeconds(send.pause, true);
        if (!seconds) return UsageError(Help(), "--pause needs a number of seconds, 0 or more");
        timing.batchPause = ToMilliseconds(*seconds);
    } else if (merge) {
        timing.batchPause = std::chrono::milliseconds(0);
    }
    if (rate) timing.messageInterval = rate->Interval();
    if (send.skipSent && send.sentFile.empty()) return UsageError(Help(), "--skip-sent needs --sent-file");
    if (send.quiet && parser.Given("--log")) return UsageError(Help(), "--quiet and --log exclude each other");
    if (parser.Given("--log") && send.log.empty()) return UsageError(Help(), "--log needs a file");

    // No last-sent record here: --skip-sent says the file was written for this message.
    const std::string sentFile = AbsolutePath(send.sentFile);
    SendPolicy policy;
    policy.skipInvalid = send.skipInvalid;
    policy.skipAlreadySent = true;
    policy.timing = timing;
    SendOperation operation(std::move(draft), SentHistory::Declared(send.skipSent, sentFile), policy);
    // A merge's list, suppression lists and message come first: nothing is sent when one fails.
    std::optional<MergeRun> run;
    if (merge) {
        SeedRandomOnce();
        run = PrepareMergeFromOptions("send", message, send.merge, send.suppress, send.skipSent ? sentFile : "");
        if (!run) return 1;
        if (WarnAboutMissingReferences("send", run->notes, message) && send.strict) return 1;
    } else if (!send.suppress.empty()) {
        SkipSet unused;
        std::vector<std::string> lists;
        for (const std::string& list : send.suppress) lists.push_back(AbsolutePath(list));
        if (const Result<void> loaded = LoadSuppressionLists(lists, unused); !loaded) {
            std::fprintf(stderr, "quillpost-cli send: %s\n", loaded.error().text.c_str());
            return 1;
        }
        operation.SetSuppressionLists(std::move(lists));
    }
    const Result<SendOperation::Preparation, SendRefusal> prepared =
        run ? PrepareMergeSend(operation, *run) : operation.Prepare();
    if (!prepared) {
        const Failure<SendRefusal>& refusal = prepared.error();
        if (refusal.cause.field) return UsageError(Help(), FieldUsageError({refusal.text, *refusal.cause.field}));
        std::fprintf(stderr, "quillpost-cli send: %s\n", refusal.text.c_str());
        return 1;
    }
    if (prepared->nobodyLeft) {
        if (send.skipSent) {
            std::fprintf(stderr,
                         "Every recipient is already in %s: the message was sent to all of them before.\n"
                         "To send it again, leave out --skip-sent.\n",
                         EscapeControlCharacters(sentFile).c_str());
            return 0;
        }
        if (merge) {
            std::fprintf(stderr, "quillpost-cli send: no row of %s is left to send to.\n",
                         EscapeControlCharacters(send.merge).c_str());
            return 1;
        }
        return UsageError(Help(), send.recipientFiles.empty()
                                      ? "--to, --cc and --bcc hold no address"
                                      : "--to, --cc, --bcc and --recipients-file hold no address");
    }
    if (std::optional<int> refused = RefuseUnusableAttachments("send", message, send.skipMissingAttachments))
        return *refused;

    Transcript transcript = send.quiet              ? Transcript::Nowhere()
                            : parser.Given("--log") ? Transcript::ToFile(AbsolutePath(send.log))
                                                    : Transcript::ToStandardOutput();
    if (!transcript.IsOpen()) {
        std::fprintf(stderr, "quillpost-cli send: cannot write --log %s: %s\n",
                     EscapeControlCharacters(send.log).c_str(), std::strerror(errno));
        return 1;
    }

    WakePipe wake;
    if (!wake.Valid()) {
        std::fprintf(stderr, "quillpost-cli send: %s\n", std::strerror(errno));
        return 1;
    }
    InterruptHandlers handlers(wake);
    switch (ReadPassword(send.server, wake, account, error)) {
        case PasswordResult::Read: break;
        case PasswordResult::Interrupted: return Cancelled();
        case PasswordResult::Unavailable: return UsageError(Help(), error);
    }
    if (std::optional<int> exit = CheckStoredSignIn(*server, "send")) return *exit;

    const auto status = [&](std::string_view text) {
        if (!send.quiet) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    };
    status(kCreatingEmailStatus);
    // What killed sends of this user left; files a running send holds stay.
    RemoveLeftoverMessageFiles();
    SeedRandomOnce();
    MessageNotes notes;
    MessageOutput output{{}, nullptr, &notes};
    // A bar on the terminal, unless the exchange is printed on it too.
    const bool showBar = isatty(STDERR_FILENO) && !transcript.ToTerminal();
    std::unique_ptr<TerminalProgressBar> bar;
    if (showBar) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        output.progress = bar.get();
    }
    if (!merge) {
        const Result<void, MessageFailureCause> written = operation.WriteMessage(output);
        bar.reset();
        if (!written) {
            std::fprintf(stderr, "%s\n", MessageFailureText(written.error(), InstalledSupportAddress()).c_str());
            return 1;
        }
    }
    bar.reset();
    if (!merge && WarnAboutMissingReferences("send", notes, message) && send.strict) return 1;
    if (!send.keepMessage.empty()) {
        if (!CopyFileContents(operation.MessagePath(), AbsolutePath(send.keepMessage))) {
            std::fprintf(stderr, "quillpost-cli send: cannot write --keep-message %s: %s\n",
                         EscapeControlCharacters(send.keepMessage).c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (Interrupted(wake)) return Cancelled();

    status(kSendingEmailStatus);
    if (showBar) bar = std::make_unique<TerminalProgressBar>(stderr);
    auto receiver = std::make_shared<PrintingReceiver>(wake, transcript, bar.get());
    SendServer target = SendServerFor(account);
    target.extraCaFile = server->caFile;
    // From here only the session holds the password.
    WipeSecret(account.authPass);
    target.accessToken = server->tokens;
    if (!operation.Start(std::move(target), receiver)) {
        std::fprintf(stderr, "quillpost-cli send: the session could not be started: %s\n", std::strerror(errno));
        return 1;
    }
    if (WaitForSession(wake, *receiver) == 'c') {
        // From here the session sends, records and prints nothing more.
        operation.Cancel();
        JoinHandedSessions();
        bar.reset();
        transcript.Close();
        return Cancelled();
    }
    operation.Wait();
    operation.Finish();
    bar.reset();
    const bool transcriptWritten = transcript.Close();

    const std::optional<SendSummary> summary = receiver->Summary();
    if (!summary) return 1;  // the session always ends with one
    const OutcomeReport report = DescribeOutcome(*summary, InstalledSupportAddress());
    // The summary follows the exchange; alone it needs no empty line before it.
    for (std::size_t i = send.quiet ? 1 : 0; i < report.logTexts.size(); ++i) PrintLogText(report.logTexts[i]);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", std::string(report.status).c_str());
    if (!transcriptWritten) {
        std::fprintf(stderr, "quillpost-cli send: --log %s could not be written whole\n",
                     EscapeControlCharacters(send.log).c_str());
        if (report.result == SendResult::Delivered) return 1;
    }
    return report.result == SendResult::Failed ? FailureExit(*server) : ExitStatusOf(report.result);
}

}  // namespace quillpost::cli
