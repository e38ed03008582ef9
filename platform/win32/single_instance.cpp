#include "platform/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connected later start may take to send its request, and to hang up after the answer.
constexpr DWORD kRequestTimeMs = 2000;
// Tested only when a chunk has brought no newline: ReadLine gives up once more than this many
// bytes have come without one.
constexpr std::size_t kMaxLine = 64 + kMaxStartupIdLength;

struct LocalMemory {
    HLOCAL memory = nullptr;
    ~LocalMemory() {
        if (memory) LocalFree(memory);
    }
};

// The user a process runs as, as the bytes of its SID; empty when it cannot be asked.
std::vector<BYTE> UserOfProcess(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    DWORD size = 0;
    // This first call only reports the size needed; a size still 0 afterwards means that the token
    // could not be asked.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // The SID lies inside buffer, which ends with this function, so its bytes are copied out.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

bool ProcessIsUser(DWORD pid, const std::vector<BYTE>& user) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    const std::vector<BYTE> other = UserOfProcess(process.get());
    // An empty result means that the user could not be read, and must not pass as a match even
    // against another empty one.
    return !other.empty() && other == user;
}

std::wstring SidText(const std::vector<BYTE>& user) {
    LocalMemory text;
    LPWSTR wide = nullptr;
    if (!ConvertSidToStringSidW(const_cast<BYTE*>(user.data()), &wide)) return {};
    text.memory = wide;
    return wide;
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
    // Rounded up, so that 0.2 ms left gives a wait of 1 ms instead of 0. A deadline already past
    // gives 0, with which Transfer still accepts an operation that has finished by then.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

// One overlapped read or write on the pipe, waited for until the timeout or the stop event.
bool Transfer(HANDLE pipe, bool write, char* data, DWORD size, DWORD timeoutMs, HANDLE stop, DWORD& done) {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started =
        write ? WriteFile(pipe, data, size, nullptr, &overlapped) : ReadFile(pipe, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    HANDLE waits[2] = {event.get(), stop};
    const DWORD woke = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
    if (woke != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &done, FALSE) != 0;
}

bool ReadLine(HANDLE pipe, Clock::time_point deadline, HANDLE stop, std::string& line) {
    line.clear();
    char buffer[128];
    for (;;) {
        DWORD got = 0;
        // Each piece gets only what is left until the one deadline, so a slow sender gains no time
        // by splitting its line. Pieces "ab" and "c\nx" give "abc"; what follows the newline is
        // dropped.
        if (!Transfer(pipe, false, buffer, sizeof(buffer), MillisecondsUntil(deadline), stop, got) || got == 0)
            return false;
        line.append(buffer, got);
        if (const auto end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return true;
        }
        if (line.size() > kMaxLine) return false;
    }
}

bool WriteAll(HANDLE pipe, std::string text, DWORD timeoutMs, HANDLE stop) {
    DWORD sent = 0;
    return Transfer(pipe, true, text.data(), static_cast<DWORD>(text.size()), timeoutMs, stop, sent) &&
           sent == text.size();
}

}  // namespace

struct SingleInstance::Impl {
    Handle mutex;
    std::vector<BYTE> user;
    std::wstring pipeName;
    Handle pipe;
    Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ActivationHandler handler;
    std::thread thread;

    // The join comes before the members are destroyed, because Serve uses them until it returns.
    ~Impl() {
        if (thread.joinable()) {
            SetEvent(stop.get());
            thread.join();
        }
    }

    // Serves clients one after another on the single pipe instance: connect, answer, disconnect,
    // and connect again. It returns when stop is set or a wait fails.
    void Serve() {
        Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!connected) return;
        for (;;) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = connected.get();
            ResetEvent(connected.get());
            if (!ConnectNamedPipe(pipe.get(), &overlapped)) {
                // ERROR_IO_PENDING means that no client is there yet. ERROR_PIPE_CONNECTED means
                // that one came in before the call, so it is answered without a wait.
                const DWORD error = GetLastError();
                if (error == ERROR_IO_PENDING) {
                    HANDLE waits[2] = {connected.get(), stop.get()};
                    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                        // The pending connect still refers to the local overlapped, so it has to
                        // be over before the return.
                        CancelIoEx(pipe.get(), &overlapped);
                        DWORD ignored = 0;
                        GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
                        return;
                    }
                    DWORD ignored = 0;
                    if (!GetOverlappedResult(pipe.get(), &overlapped, &ignored, FALSE)) {
                        DisconnectNamedPipe(pipe.get());
                        continue;
                    }
                } else if (error != ERROR_PIPE_CONNECTED) {
                    DisconnectNamedPipe(pipe.get());
                    // The pause keeps a lasting error from turning the loop into a busy one, and
                    // still hears the stop event.
                    if (WaitForSingleObject(stop.get(), 50) == WAIT_OBJECT_0) return;
                    continue;
                }
            }
            Answer();
            DisconnectNamedPipe(pipe.get());
            // Catches a stop raised during Answer before another client is taken on.
            if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
        }
    }

    // One request: from another user it gets no answer at all.
    void Answer() {
        ULONG client = 0;
        if (!GetNamedPipeClientProcessId(pipe.get(), &client) || !ProcessIsUser(client, user)) return;
        std::string line;
        ActivationRequest request;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeMs);
        if (!ReadLine(pipe.get(), deadline, stop.get(), line) || !ParseActivationRequest(line, request)) return;
        const bool cameForward = handler(request);
        if (!WriteAll(pipe.get(), cameForward ? kActivationAnswerYes : kActivationAnswerNo, kRequestTimeMs, stop.get()))
            return;
        // Disconnecting throws away what the client has not read yet: wait for it to hang up.
        char rest[16];
        DWORD got = 0;
        while (Transfer(pipe.get(), false, rest, sizeof(rest), kRequestTimeMs, stop.get(), got) && got > 0) {
        }
    }

    AskOutcome AskOnce(const ActivationRequest& request, Clock::time_point deadline) const {
        Handle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (!pipe) {
            const DWORD error = GetLastError();
            // Not there yet, or answering another start at the moment.
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PIPE_BUSY ? AskOutcome::NotListening
                                                                             : AskOutcome::Declined;
        }
        ULONG server = 0;
        // Only a listener of the same user is spoken to.
        if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !ProcessIsUser(server, user))
            return AskOutcome::Declined;
        // This start comes from the user, so it may let the running window take the foreground.
        AllowSetForegroundWindow(server);
        if (!WriteAll(pipe.get(), ActivationRequestLine(request), MillisecondsUntil(deadline), nullptr))
            return AskOutcome::Declined;
        std::string answer;
        if (!ReadLine(pipe.get(), deadline, nullptr, answer)) return AskOutcome::Declined;
        return answer + "\n" == kActivationAnswerYes ? AskOutcome::CameForward : AskOutcome::Declined;
    }
};

SingleInstance::SingleInstance(const std::string& name, const std::string&) {
    if (!IsValidInstanceName(name)) return;
    auto impl = std::make_unique<Impl>();
    impl->user = UserOfProcess(GetCurrentProcess());
    const std::wstring sid = impl->user.empty() ? std::wstring{} : SidText(impl->user);
    DWORD session = 0;
    // Leaving early keeps impl_ unset, so neither a pipe name nor a marker exists.
    if (sid.empty() || !impl->stop || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) return;
    // The mutex is the marker, created not owned; "Local\" keeps it to this session.
    SetLastError(ERROR_SUCCESS);
    impl->mutex = Handle(CreateMutexW(nullptr, FALSE, Widen("Local\\Quillpost-" + name).c_str()));
    const DWORD error = GetLastError();
    if (!impl->mutex && error != ERROR_ACCESS_DENIED) return;
    // Pipe names are seen by every session and user, so the name carries both.
    impl->pipeName = Widen("\\\\.\\pipe\\Quillpost-" + name + "-" + Narrow(sid) + "-" + std::to_string(session));
    // A new mutex gives First. An existing one gives Second, whether it could be opened
    // (ERROR_ALREADY_EXISTS) or not (no handle, ERROR_ACCESS_DENIED).
    role_ = !impl->mutex || error == ERROR_ALREADY_EXISTS ? Role::Second : Role::First;
    // A named mutex lives as long as any handle to it. Held on here, it would make a later start
    // Second even after the first had ended.
    if (role_ == Role::Second) impl->mutex.Reset();
    impl_ = std::move(impl);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen(ActivationHandler handler) {
    if (role_ != Role::First || !handler || impl_->thread.joinable()) return false;
    // Only this user may open the pipe.
    const std::wstring descriptor = L"D:P(A;;GA;;;" + SidText(impl_->user) + L")";
    LocalMemory security;
    PSECURITY_DESCRIPTOR parsed = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &parsed, nullptr))
        return false;
    security.memory = parsed;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), parsed, FALSE};
    // The first instance flag fails when someone already made a pipe of that name.
    impl_->pipe = Handle(CreateNamedPipeW(
        impl_->pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512, 512, 0, &attributes));
    if (!impl_->pipe) return false;
    impl_->handler = std::move(handler);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
    return true;
}

// Needs a constructor that ran to its end, since impl_ is used without a test.
SingleInstance::AskOutcome SingleInstance::AskOnce(const ActivationRequest& request, Clock::time_point deadline) const {
    return impl_->AskOnce(request, deadline);
}

}  // namespace quillpost
