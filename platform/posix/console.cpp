#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/secret_memory.h"

namespace quillpost {

struct ConsoleWake::State {
    int read = -1;
    int write = -1;
};

struct InterruptHandlers::Saved {
    std::map<int, struct sigaction> actions;
};

namespace {

int gWakeWrite = -1;

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 'c';
    if (write(gWakeWrite, &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

}  // namespace

ConsoleWake::ConsoleWake() : state_(std::make_unique<State>()) {
    int fds[2];
    // Non-blocking, so a full pipe cannot stall the signal handler. When pipe2 fails both ends
    // stay -1 and valid() is false.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        state_->read = fds[0];
        state_->write = fds[1];
    }
}

ConsoleWake::~ConsoleWake() {
    if (state_->read >= 0) close(state_->read);
    if (state_->write >= 0) close(state_->write);
}

bool ConsoleWake::Valid() const { return state_->read >= 0; }

void ConsoleWake::Post(char byte) const {
    if (write(state_->write, &byte, 1) < 0) {
        // Full: the reader wakes anyway.
    }
}

char ConsoleWake::Wait(int timeoutMs) const {
    pollfd wait{state_->read, POLLIN, 0};
    // A timeout gives 0, and so does a signal that ends the poll early; the handler's byte is then
    // there for the next Wait.
    if (poll(&wait, 1, timeoutMs) <= 0) return 0;
    char byte = 0;
    return read(state_->read, &byte, 1) == 1 ? byte : 0;
}

InterruptHandlers::InterruptHandlers(const ConsoleWake& wake) : saved_(std::make_unique<Saved>()) {
    // The handler may only write to the pipe: it finds its end here.
    gWakeWrite = wake.SystemState().write;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a password prompt's read returns at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, &saved_->actions[signal]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A closed standard output must not kill the process before it cleans up.
    sigaction(SIGPIPE, &ignore, &saved_->actions[SIGPIPE]);
}

InterruptHandlers::~InterruptHandlers() {
    for (auto& [signal, action] : saved_->actions) sigaction(signal, &action, nullptr);
    gWakeWrite = -1;
}

PromptResult PromptHidden(const std::string& prompt, const ConsoleWake& wake, std::string& text) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return PromptResult::NoTerminal;
    termios saved{};
    if (tcgetattr(tty, &saved) != 0) {
        close(tty);
        return PromptResult::NoTerminal;
    }
    // Echo off before the prompt shows: the flush drops only what was typed
    // before it, never an answer typed (or pasted) as soon as it appears.
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
    if (write(tty, prompt.data(), prompt.size()) < 0) {
        // The prompt is a courtesy; reading still works.
    }

    PromptResult result = PromptResult::Read;
    WipeSecret(text);
    for (;;) {
        pollfd waits[2] = {{tty, POLLIN, 0}, {wake.SystemState().read, POLLIN, 0}};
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
        AppendSecret(text, c);
    }
    tcsetattr(tty, TCSAFLUSH, &saved);
    if (result == PromptResult::Interrupted && write(tty, "\n", 1) < 0) {
        // Only cosmetic.
    }
    close(tty);
    return result;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace quillpost
