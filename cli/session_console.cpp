#include "cli/session_console.h"

#include <unistd.h>

#include "cli/progress_bar.h"

namespace quillpost::cli {

bool Interrupted(const WakePipe& wake) { return wake.Wait(0) == 'c'; }

std::string LogText(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    shown += '\n';
    return shown;
}

void PrintLogText(std::string_view text) {
    const std::string shown = LogText(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void BufferLogOutput() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16); }

Transcript Transcript::ToFile(const std::string& path) {
    Transcript transcript(Kind::File);
    transcript.file_ = File::Open(path, FileAccess::Write);
    return transcript;
}

bool Transcript::ToTerminal() const { return kind_ == Kind::StandardOutput && isatty(STDOUT_FILENO); }

void Transcript::Write(std::string_view text) {
    switch (kind_) {
        case Kind::StandardOutput: std::fwrite(text.data(), 1, text.size(), stdout); break;
        case Kind::File:
            pending_.append(text);
            if (pending_.size() >= (1 << 16)) Flush();
            break;
        case Kind::Nowhere: break;
    }
}

void Transcript::Flush() {
    switch (kind_) {
        case Kind::StandardOutput: std::fflush(stdout); break;
        case Kind::File:
            if (!pending_.empty() && !failed_ && !file_.WriteAll(pending_)) failed_ = true;
            pending_.clear();
            break;
        case Kind::Nowhere: break;
    }
}

bool Transcript::Close() {
    Flush();
    if (kind_ == Kind::File && file_.IsOpen() && !file_.Close()) failed_ = true;
    return !failed_;
}

void PrintingReceiver::LogLine(LogSide side, std::string text) {
    {
        std::lock_guard lock(mutex_);
        if (afterReply_ && side != LogSide::Server) transcript_.Flush();
        transcript_.Write(LogText(FormatLogLine(side, text)));
        // The last line of a reply: the server's side, its code not followed by '-'.
        afterReply_ = side == LogSide::Server && !(text.size() > 3 && text[3] == '-');
    }
    unflushed_.store(true);
    if (idle_.exchange(false)) wake_.Post('l');
}

void PrintingReceiver::Progress(const SendProgress& progress) {
    if (bar_) bar_->Show(progress);
}

void PrintingReceiver::FlushPending() {
    if (!unflushed_.exchange(false)) return;
    std::lock_guard lock(mutex_);
    transcript_.Flush();
}

bool PrintingReceiver::Idle() {
    idle_.store(true);
    if (!unflushed_.load()) return true;
    idle_.store(false);
    return false;
}

char WaitForSession(const WakePipe& wake, PrintingReceiver& receiver) {
    constexpr int kFlushAfterMs = 10;
    for (;;) {
        const char event = wake.Wait(receiver.Idle() ? -1 : kFlushAfterMs);
        if (event == 'l') continue;  // the first line since the last flush: flushed 10 ms later
        receiver.FlushPending();
        if (event == 'o' || event == 'c') return event;
    }
}

void PrintingReceiver::Finished(const SendSummary& summary) {
    {
        std::lock_guard lock(mutex_);
        transcript_.Flush();
        summary_ = summary;
    }
    wake_.Post('o');
}

std::optional<SendSummary> PrintingReceiver::Summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

}  // namespace quillpost::cli
