#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/send_job.h"
#include "platform/console.h"

namespace quillpost::cli {

// Ctrl+C posts 'c' to the wake-up; the main thread reads it and stops the
// session, as the log window's Cancel does.
using WakePipe = ConsoleWake;
using quillpost::InterruptHandlers;

bool Interrupted(const WakePipe& wake);

// Prints the session's lines as the log window shows them: the line ends at
// the end of a text dropped, one line end added.
void PrintLogText(std::string_view text);

// Makes standard output block-buffered, also on a terminal, so that the log
// is written once per reply rather than once per line. Call before anything
// is written to it.
void BufferLogOutput();

// Runs on the session's thread; after a stop request the session calls it no
// more. Standard output is flushed at the end of each server reply; the lines
// of our side in between (a connect, a pause) by WaitForSession.
class PrintingReceiver final : public SessionReceiver {
public:
    explicit PrintingReceiver(const WakePipe& wake) : wake_(wake) {}

    void LogLine(LogSide side, std::string text) override;
    void Finished(const SendSummary& summary) override;
    std::optional<SendSummary> summary() const;
    // Flushes what was printed since the last reply.
    void FlushPending();

private:
    const WakePipe& wake_;
    std::atomic<bool> unflushed_{false};
    mutable std::mutex mutex_;
    std::optional<SendSummary> summary_;
};

// Waits for the session's outcome ('o') or Ctrl+C ('c'), flushing the log's
// lines of our side within 200 ms meanwhile.
char WaitForSession(const WakePipe& wake, PrintingReceiver& receiver);

}  // namespace quillpost::cli
