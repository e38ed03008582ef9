#include "tests/support/run_program.h"

#include <windows.h>

#include <thread>

#include "platform/win32/wide.h"

namespace quillpost::test {
namespace {

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument needs the quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. One backslash and a quote become three
        // backslashes and a quote, while the backslash in C:\x y stays single.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes come before the closing quote, so they are doubled too; otherwise the
    // last would escape it.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// A pipe whose writing end the program inherits.
bool InheritablePipe(HANDLE& read, HANDLE& write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    // CreatePipe made both ends inheritable; the reading end is taken back so that it stays with
    // this process.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// What the program wrote, with the CRLF line ends of Windows text output read
// as the LF of POSIX, so that tests compare the same texts on both.
std::string ReadToEnd(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    // Line ends are converted after the last read, so a CRLF split between two reads is still
    // found. A CR without LF stays: "a\r\nb\r" becomes "a\nb\r".
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines.push_back(text[i]);
    return lines;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramResult result;
    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Widen(argument));

    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!InheritablePipe(outRead, outWrite)) return result;
    if (options.separateErrors && !InheritablePipe(errRead, errWrite)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = outWrite;
    startup.hStdError = options.separateErrors ? errWrite : outWrite;
    PROCESS_INFORMATION process{};
    const std::wstring folder = Widen(options.folder);
    const BOOL started =
        CreateProcessW(Widen(argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Only the program holds the writing ends now, so the reads end when it does.
    CloseHandle(outWrite);
    if (errWrite) CloseHandle(errWrite);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (started) {
        std::thread errors;
        if (errRead) errors = std::thread([&] { result.errors = ReadToEnd(errRead); });
        result.output = ReadToEnd(outRead);
        if (errors.joinable()) errors.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    if (errRead) CloseHandle(errRead);
    return result;
}

ProgramResult RunOnTerminal(const std::vector<std::string>&) { return {}; }

}  // namespace quillpost::test
