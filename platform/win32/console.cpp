#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/secret_memory.h"
#include "platform/win32/wide.h"

namespace quillpost {

// A queue of bytes; the event is set while it holds any.
struct ConsoleWake::State {
    HANDLE event = nullptr;
    mutable std::mutex mutex;
    mutable std::deque<char> bytes;
};

struct InterruptHandlers::Saved {};

namespace {

std::atomic<const ConsoleWake*> gWake{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // The handler runs on a thread of its own, so it may post like any other.
    const ConsoleWake* wake = gWake.load();
    if (!wake) return FALSE;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: wake->Post('c'); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

ConsoleWake::ConsoleWake() : state_(std::make_unique<State>()) {
    // Manual reset, so a finished wait leaves the event set; only Wait clears it, once the queue
    // is empty.
    state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ConsoleWake::~ConsoleWake() {
    if (state_->event) CloseHandle(state_->event);
}

bool ConsoleWake::Valid() const { return state_->event != nullptr; }

void ConsoleWake::Post(char byte) const {
    std::lock_guard lock(state_->mutex);
    state_->bytes.push_back(byte);
    SetEvent(state_->event);
}

char ConsoleWake::Wait(int timeoutMs) const {
    if (WaitForSingleObject(state_->event, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        return 0;
    std::lock_guard lock(state_->mutex);
    if (state_->bytes.empty()) return 0;
    const char byte = state_->bytes.front();
    state_->bytes.pop_front();
    if (state_->bytes.empty()) ResetEvent(state_->event);
    return byte;
}

InterruptHandlers::InterruptHandlers(const ConsoleWake& wake) : saved_(std::make_unique<Saved>()) {
    gWake = &wake;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptHandlers::~InterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    gWake = nullptr;
}

PromptResult PromptHidden(const std::string& prompt, const ConsoleWake& wake, std::string& text) {
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return PromptResult::NoTerminal;
    DWORD saved = 0;
    if (!GetConsoleMode(input, &saved)) {
        CloseHandle(input);
        return PromptResult::NoTerminal;
    }
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    auto show = [output](const std::string& shown) {
        if (output == INVALID_HANDLE_VALUE) return;
        const std::wstring wide = Widen(shown);
        DWORD written = 0;
        WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    };
    show(prompt);
    // Keys one at a time, without echo; Ctrl+C still reaches the handler.
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT);

    PromptResult result = PromptResult::Read;
    std::wstring typed;
    // Room enough that the buffer never moves, leaving no copy behind.
    typed.reserve(1024);
    const HANDLE waits[2] = {input, wake.SystemState().event};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 1) {
            result = PromptResult::Interrupted;
            break;
        }
        if (which != WAIT_OBJECT_0) break;
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
        if (c == L'\r' || c == L'\n') break;
        if (c == L'\b') {
            if (!typed.empty()) typed.pop_back();
        } else if (c != 0) {
            typed += c;
        }
    }
    SetConsoleMode(input, saved);
    show("\n");
    WipeSecret(text);
    text = Narrow(typed);
    typed.resize(typed.capacity());
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    CloseHandle(input);
    return result;
}

// Parses the UTF-16 command line again, because argv is in the process's code page and may have
// lost characters; argv serves only when parsing fails.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace quillpost
