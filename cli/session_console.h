#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/send_report.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace quillpost::cli {

class TerminalProgressBar;

// Ctrl+C posts 'c' to the wake-up; the main thread reads it and stops the
// session, as the log window's Cancel does.
using WakePipe = ConsoleWake;
using quillpost::InterruptHandlers;

bool Interrupted(const WakePipe& wake);

// A text as the log window shows it: the line ends at its end dropped, a CR LF
// inside as one line end, one "\n" added.
std::string LogText(std::string_view text);
// Prints the text so to standard output.
void PrintLogText(std::string_view text);

// Makes standard output block-buffered, also on a terminal, so that the log
// is written once per reply rather than once per line. Call before anything
// is written to it.
void BufferLogOutput();

// Where the exchange with the server is written: standard output, a file
// (--log), or nowhere (--quiet).
class Transcript {
public:
    static Transcript ToStandardOutput() { return Transcript(Kind::StandardOutput); }
    static Transcript Nowhere() { return Transcript(Kind::Nowhere); }
    // Creates or empties the file; check IsOpen (errno says why not).
    static Transcript ToFile(const std::string& path);

    bool IsOpen() const { return kind_ != Kind::File || file_.IsOpen(); }
    bool ToTerminal() const;
    void Write(std::string_view text);
    void Flush();
    // Flushes and closes; false when part of it could not be written.
    bool Close();

private:
    enum class Kind { StandardOutput, File, Nowhere };
    explicit Transcript(Kind kind) : kind_(kind) {}

    Kind kind_;
    File file_;
    std::string pending_;
    bool failed_ = false;
};

// Runs on the session's thread; after a stop request the session calls it no
// more. The transcript is written once per group of replies (when a line of
// ours or a remark follows the server's reply, the session has read what it
// waited for and moves on) and by WaitForSession at most 10 ms after a line
// came, so that a pipelined send makes few writes; progress goes to the bar
// when there is one.
class PrintingReceiver final : public SessionReceiver {
public:
    PrintingReceiver(const WakePipe& wake, Transcript& transcript, TerminalProgressBar* bar = nullptr)
        : wake_(wake), transcript_(transcript), bar_(bar) {}

    void LogLine(LogSide side, std::string text) override;
    void Progress(const SendProgress& progress) override;
    void Finished(const SendSummary& summary) override;
    std::optional<SendSummary> Summary() const;
    // Flushes what was written since the last flush.
    void FlushPending();
    // True when nothing waits to be flushed: the caller may then wait without
    // a time limit, as the next line posts 'l' to the wake-up.
    bool Idle();
    // Posts the end ('o') for a run without a summary, such as a connection test.
    void PostEnd() { wake_.Post('o'); }

private:
    const WakePipe& wake_;
    Transcript& transcript_;
    TerminalProgressBar* bar_;
    std::atomic<bool> unflushed_{false};
    std::atomic<bool> idle_{false};  // WaitForSession waits for 'l'
    mutable std::mutex mutex_;       // the transcript's writes and flushes, the summary, afterReply_
    bool afterReply_ = false;        // the last line ended a reply of the server
    std::optional<SendSummary> summary_;
};

// Waits for the session's outcome ('o') or Ctrl+C ('c'), flushing the log's
// lines within 10 ms meanwhile.
char WaitForSession(const WakePipe& wake, PrintingReceiver& receiver);

}  // namespace quillpost::cli
