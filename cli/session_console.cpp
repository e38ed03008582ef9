#include "cli/session_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quillpost::cli {
namespace {

int g_wakeWrite = -1;

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 'c';
    if (write(g_wakeWrite, &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

}  // namespace

WakePipe::WakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

WakePipe::~WakePipe() {
    if (read_ >= 0) close(read_);
    if (write_ >= 0) close(write_);
}

void WakePipe::Post(char byte) const {
    if (write(write_, &byte, 1) < 0) {
        // Full: the reader wakes anyway.
    }
}

char WakePipe::Wait(int timeoutMs) const {
    pollfd wait{read_, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) <= 0) return 0;
    char byte = 0;
    return read(read_, &byte, 1) == 1 ? byte : 0;
}

InterruptHandlers::InterruptHandlers(int wakeWrite) {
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

InterruptHandlers::~InterruptHandlers() {
    for (auto& [signal, action] : saved_) sigaction(signal, &action, nullptr);
    g_wakeWrite = -1;
}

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

void PrintingReceiver::LogLine(std::string line) {
    PrintLogText(line);
    // The last line of a reply: the server's side, its code not followed by '-'.
    const bool endsReply = line.starts_with(">>> ") && !(line.size() > 7 && line[7] == '-');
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

void PrintingReceiver::Outcome(int outcome) {
    {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
    }
    wake_.Post('o');
}

std::optional<int> PrintingReceiver::outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

}  // namespace quillpost::cli
