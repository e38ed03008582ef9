#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// Who a log line speaks for: our commands and progress, the server's reply
// lines, or the program's own remarks about the exchange (a time-out, a
// skipped address), which are neither.
enum class LogSide { Program, Server, Note };

// Where a send stands, reported when it changes: at each connection, after
// each delivered transaction, and each second of a pause or a retry wait.
struct SendProgress {
    enum class Phase { Connecting, Sending, Pausing, WaitingToRetry };
    Phase phase = Phase::Connecting;
    std::size_t batch = 1;             // the transaction under way, from 1
    std::size_t batches = 1;           // how many the send needs at the current batch limit
    std::size_t delivered = 0;         // recipients delivered so far
    std::size_t total = 0;             // recipients the session was given
    std::chrono::seconds waitLeft{0};  // while pausing or waiting to retry
    // A message of its own for each recipient (batch counts messages then);
    // done counts the recipients settled, delivered or not.
    bool personal = false;
    std::size_t done = 0;
};

// A recipient the server refused for good, with the reply that said so.
struct RefusedRecipient {
    std::string address;
    std::string reply;
};

// How a send ended, counted by recipient. Every recipient the session was
// given is in exactly one of delivered, refused, skippedInvalid, unusable
// and notAttempted.
struct SendSummary {
    std::size_t total = 0;      // recipients the session was given
    std::size_t delivered = 0;  // in a transaction the server confirmed with 250
    std::size_t messages = 0;   // transactions delivered
    std::vector<RefusedRecipient> refused;
    // Left out because the skip-invalid option was on (recorded as sent, as the
    // option asks).
    std::vector<std::string> skippedInvalid;
    // Never named to the server whatever the option says: not usable as an
    // address (a control byte, a blank inside).
    std::vector<std::string> unusable;
    std::size_t notAttempted = 0;  // never tried: after a failure or a stop
    // Left out before the session because an earlier send delivered to them;
    // filled by the one who built the envelope.
    std::size_t skippedSent = 0;
    // Left out before the session as on a suppression list (a mail merge's rows).
    std::size_t skippedSuppressed = 0;
    // Each temporary failure that was retried, one line each.
    std::vector<std::string> retries;
    // Why the send ended before every recipient was tried; empty when it ran to the end.
    std::string failure;
    bool stopped = false;  // the user cancelled

    // Every recipient the session was given got the message, or was left
    // out as invalid because the user asked for it.
    bool AllDelivered() const {
        return !stopped && failure.empty() && refused.empty() && unusable.empty() && notAttempted == 0 &&
               delivered + skippedInvalid.size() == total;
    }
};

// Where a session's log lines, progress and summary go. Called on the
// session's thread; after a stop request no call is made any more.
class SessionReceiver {
public:
    virtual ~SessionReceiver() = default;
    // One line of the exchange; the text has no line break at its start.
    virtual void LogLine(LogSide side, std::string text) = 0;
    virtual void Progress(const SendProgress& progress) { (void)progress; }
    // The session's last call.
    virtual void Finished(const SendSummary& summary) = 0;
};

// A log line as the log shows it: the side's marker ("<<< " ours, ">>> " the
// server's, "--- " the program's remarks) and the text without leading line
// breaks.
std::string FormatLogLine(LogSide side, std::string_view text);

}  // namespace quillpost
