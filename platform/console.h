#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillpost {

// Wake-ups for the command line's main thread, posted from any thread and from
// the Ctrl+C handler: a pipe on POSIX, a queue with an event object on Windows.
class ConsoleWake {
public:
    ConsoleWake();
    ~ConsoleWake();
    ConsoleWake(const ConsoleWake&) = delete;
    ConsoleWake& operator=(const ConsoleWake&) = delete;

    bool Valid() const;
    void Post(char byte) const;
    // Waits for a byte (at most timeoutMs, -1 for ever) and returns it, or 0.
    // 'c' is Ctrl+C; 'o' the session's outcome.
    char Wait(int timeoutMs) const;

    // The system's side, for this seam's own handlers and prompt.
    struct State;
    const State& SystemState() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// While alive, Ctrl+C (and a polite request to end) posts 'c' to the wake-up;
// on POSIX a closed pipe no longer ends the process (SIGPIPE is ignored).
class InterruptHandlers {
public:
    explicit InterruptHandlers(const ConsoleWake& wake);
    ~InterruptHandlers();
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;

    struct Saved;

private:
    std::unique_ptr<Saved> saved_;
};

enum class PromptResult { Read, NoTerminal, Interrupted };

// Asks on the terminal (the console on Windows) with echo off; the terminal is
// restored whatever happens, also on Ctrl+C, which ends the prompt.
PromptResult PromptHidden(const std::string& prompt, const ConsoleWake& wake, std::string& text);

// The program's arguments in UTF-8, the program's name first: on POSIX argv as
// given; on Windows from the wide command line, since argv holds the ANSI code
// page's rendering, which loses what that code page cannot spell.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace quillpost
