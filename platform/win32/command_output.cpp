#include "platform/command_output.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/stop_guard.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;

// How long the ended command's processes may take to go before it is left to the system.
constexpr DWORD kEndWaitMs = 10'000;

// The shell _popen and system() use: %ComSpec%, else the system's cmd.exe.
std::wstring CommandShell() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return path;
    length = GetSystemDirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::wstring(path) + L"\\cmd.exe";
    return L"cmd.exe";
}

struct OutputPipe {
    Handle read;   // ours, overlapped, so that a read waits beside the process, the stop and the time
    Handle write;  // the command's standard output, inheritable
};

// An anonymous pipe cannot be read with a time limit: a named one of this
// process alone, with a name nobody else can take first.
bool MakeOutputPipe(OutputPipe& pipe) {
    static std::atomic<unsigned> serial = 0;
    const std::wstring name = L"\\\\.\\pipe\\quillpost-command-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
    pipe.read = Handle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
    if (!pipe.read) return false;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    pipe.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(pipe.write);
}

// An inheritable copy of one of our standard handles, as sh -c leaves them
// to the command on POSIX; the NUL device when we have none (the window program).
Handle InheritableStandardHandle(DWORD which) {
    const HANDLE ours = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours && ours != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle(copy);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr));
}

// The command's processes, so that ending it ends whatever it started too.
Handle MakeJob() { return Handle(CreateJobObjectW(nullptr, nullptr)); }

struct StartedCommand {
    Handle process;
    bool inJob = false;
};

// Starts the shell on the command line as the user typed it ("/s /c" keeps its
// quotes as given), suspended until it is in the job. Only the three standard
// handles are inherited: a pipe end that another command started meanwhile
// inherited would hold our output open.
StartedCommand StartShell(const std::string& command, HANDLE job, HANDLE output) {
    StartedCommand started;
    Handle input = InheritableStandardHandle(STD_INPUT_HANDLE);
    Handle errors = InheritableStandardHandle(STD_ERROR_HANDLE);
    if (!input || !errors) return started;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return started;
    HANDLE inherited[] = {input.get(), output, errors.get()};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors.get();
    startup.lpAttributeList = attributes;
    const std::wstring shell = CommandShell();
    std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + Widen(command) + L"\"";
    // Without a console of ours (the window program), the shell gets none either, so that no window flashes up.
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        (GetConsoleWindow() ? 0 : CREATE_NO_WINDOW);
    PROCESS_INFORMATION process{};
    const bool created = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                   sizeof inherited, nullptr, nullptr) &&
                         CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!created) return started;
    Handle thread(process.hThread);
    started.process = Handle(process.hProcess);
    // Outside a job (inside one that forbids another), only the shell itself can be ended.
    started.inJob = job && AssignProcessToJobObject(job, started.process.get());
    ResumeThread(thread.get());
    return started;
}

DWORD WaitMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000));
}

}  // namespace

CommandOutput RunCommandForOutput(const std::string& command, std::size_t limit, std::chrono::milliseconds timeout,
                                  std::stop_token stop) {
    CommandOutput result;
    OutputPipe pipe;
    const Handle stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const Handle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopped || !readDone || !MakeOutputPipe(pipe)) return result;
    const Handle job = MakeJob();
    const StartedCommand started = StartShell(command, job.get(), pipe.write.get());
    // Only the command holds the writing end now: its end is the output's end.
    pipe.write.Reset();
    if (!started.process) return result;
    result.started = true;
    const StopGuard stopGuard(stop, [&stopped] { SetEvent(stopped.get()); });

    const Clock::time_point deadline = Clock::now() + timeout;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readDone.get();
    char buffer[4096];
    bool open = true, pending = false, exited = false;
    const auto take = [&](DWORD got) {
        result.output.append(buffer, std::min<std::size_t>(got, limit - result.output.size()));
    };
    for (;;) {
        if (open && !pending) {
            // Done at once or later, the read signals the event; its result is taken below.
            ResetEvent(readDone.get());
            if (ReadFile(pipe.read.get(), buffer, sizeof buffer, nullptr, &overlapped) ||
                GetLastError() == ERROR_IO_PENDING) {
                pending = true;
            } else {
                open = false;  // ERROR_BROKEN_PIPE: every writer is gone
            }
        }
        if (!open && exited) break;
        HANDLE waits[3];
        DWORD count = 0;
        waits[count++] = stopped.get();
        if (!exited) waits[count++] = started.process.get();
        if (pending) waits[count++] = readDone.get();
        const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, WaitMs(deadline));
        if (woken == WAIT_TIMEOUT) {
            result.timedOut = true;
            break;
        }
        if (woken >= WAIT_OBJECT_0 + count) break;
        const HANDLE which = waits[woken - WAIT_OBJECT_0];
        if (which == stopped.get()) {
            result.stopped = true;
            break;
        }
        if (which == started.process.get()) {
            exited = true;
            continue;
        }
        DWORD got = 0;
        pending = false;
        if (GetOverlappedResult(pipe.read.get(), &overlapped, &got, FALSE)) {
            take(got);
        } else {
            open = false;
        }
    }
    const bool ended = !open && exited;
    if (!ended) {
        if (started.inJob) {
            TerminateJobObject(job.get(), 1);
        } else {
            TerminateProcess(started.process.get(), 1);
        }
    }
    if (pending) {
        // The buffer and the OVERLAPPED stay until the read is done with them.
        CancelIoEx(pipe.read.get(), &overlapped);
        DWORD got = 0;
        GetOverlappedResult(pipe.read.get(), &overlapped, &got, TRUE);
    }
    if (!ended) {
        WaitForSingleObject(started.process.get(), kEndWaitMs);
        return result;
    }
    DWORD status = 0;
    if (GetExitCodeProcess(started.process.get(), &status)) result.exitStatus = static_cast<int>(status);
    return result;
}

}  // namespace quillpost
