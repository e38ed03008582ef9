#include "cli/session_console.h"

#include <cstdio>

namespace quillpost::cli {

bool Interrupted(const WakePipe& wake) { return wake.Wait(0) == 'c'; }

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
}

void BufferLogOutput() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16); }

void PrintingReceiver::LogLine(LogSide side, std::string text) {
    PrintLogText(FormatLogLine(side, text));
    // The last line of a reply: the server's side, its code not followed by '-'.
    const bool endsReply = side == LogSide::Server && !(text.size() > 3 && text[3] == '-');
    if (endsReply) {
        unflushed_ = false;
        std::fflush(stdout);
    } else {
        unflushed_ = true;
    }
}

void PrintingReceiver::FlushPending() {
    if (unflushed_.exchange(false)) std::fflush(stdout);
}

char WaitForSession(const WakePipe& wake, PrintingReceiver& receiver) {
    constexpr int kFlushAfterMs = 200;
    for (;;) {
        const char event = wake.Wait(kFlushAfterMs);
        receiver.FlushPending();
        if (event == 'o' || event == 'c') return event;
    }
}

void PrintingReceiver::Finished(const SendSummary& summary) {
    {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    wake_.Post('o');
}

std::optional<SendSummary> PrintingReceiver::summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

}  // namespace quillpost::cli
