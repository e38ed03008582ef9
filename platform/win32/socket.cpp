#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cerrno>

namespace quillpost {
namespace {

SOCKET Native(NativeSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once for the process and left running until it ends.
bool StartSockets() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

using SocketLength = int;
constexpr int kConnectInProgress = WSAEWOULDBLOCK;
constexpr int kConnectionRefused = WSAECONNREFUSED;
int LastSocketError() { return WSAGetLastError(); }
bool NoSuchName(int lookupError) { return lookupError == WSAHOST_NOT_FOUND || lookupError == WSANO_DATA; }

// Must directly follow the send or recv, because it reads the thread's last Winsock error. On
// failure bytes is -1 and the flags tell whether a retry makes sense.
Transfer TransferOf(int n) {
    Transfer transfer;
    transfer.bytes = n == SOCKET_ERROR ? -1 : n;
    if (n == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        transfer.wouldBlock = error == WSAEWOULDBLOCK;
        transfer.interrupted = error == WSAEINTR;
    }
    return transfer;
}

}  // namespace
}  // namespace quillpost

#include "platform/ipv4_socket_steps.h"

namespace quillpost {

// A manual-reset event stays set after Raise, so a wake that comes before the wait is not lost.
WakeSignal::WakeSignal() : handle_(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

WakeSignal::~WakeSignal() {
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void WakeSignal::Raise() {
    if (handle_) SetEvent(reinterpret_cast<HANDLE>(handle_));
}

WaitOutcome WaitOnSocket(NativeSocket socket, SocketWait wait, int timeoutMs, const WakeSignal& wake) {
    // Readiness already there is recorded at once when the event is selected.
    const WSAEVENT ready = WSACreateEvent();
    if (ready == WSA_INVALID_EVENT) return WaitOutcome::Failed;
    const long events =
        wait == SocketWait::Readable ? FD_READ | FD_ACCEPT | FD_CLOSE : FD_WRITE | FD_CONNECT | FD_CLOSE;
    WaitOutcome outcome = WaitOutcome::Failed;
    if (WSAEventSelect(Native(socket), ready, events) == 0) {
        const HANDLE handles[2] = {reinterpret_cast<HANDLE>(wake.NativeHandle()), ready};
        const DWORD result =
            WaitForMultipleObjects(2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        outcome = result == WAIT_OBJECT_0       ? WaitOutcome::Woken
                  : result == WAIT_OBJECT_0 + 1 ? WaitOutcome::Ready
                  : result == WAIT_TIMEOUT      ? WaitOutcome::TimedOut
                                                : WaitOutcome::Failed;
        // The socket stays non-blocking once it is no longer tied to the event.
        WSAEventSelect(Native(socket), nullptr, 0);
    }
    WSACloseEvent(ready);
    return outcome;
}

void WaitForWake(const WakeSignal& wake, int timeoutMs) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(wake.NativeHandle()),
                        timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
}

NativeSocket OpenTcpSocket() {
    if (!StartSockets()) return kNoSocket;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return kNoSocket;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return static_cast<NativeSocket>(s);
}

void CloseSocket(NativeSocket socket) {
    if (socket != kNoSocket) closesocket(Native(socket));
}

NativeSocket ListenOnLoopback(int& port, int backlog) {
    if (!StartSockets()) return kNoSocket;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return static_cast<NativeSocket>(s);
}

NativeSocket AcceptWaiting(NativeSocket listener) {
    // An accepted socket takes the listener's non-blocking mode.
    const SOCKET s = accept(Native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<NativeSocket>(s);
}

std::optional<std::string> CanonicalHostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size) || size == 0) return std::nullopt;
    return std::string(name, size);
}

Transfer SendSome(NativeSocket socket, const char* data, std::size_t size) {
    // send takes an int, so one call offers at most 0x40000000 bytes, which is 1 GiB. Of 3 GiB the
    // caller has to send the rest in further calls, going by bytes.
    const int chunk = size > 0x4000'0000 ? 0x4000'0000 : static_cast<int>(size);
    return TransferOf(send(Native(socket), data, chunk, 0));
}

Transfer ReceiveSome(NativeSocket socket, char* into, std::size_t size) {
    // Capped as in SendSome. With a size above 0, a result of 0 bytes means that the peer has
    // closed its side.
    const int chunk = size > 0x4000'0000 ? 0x4000'0000 : static_cast<int>(size);
    return TransferOf(recv(Native(socket), into, chunk, 0));
}

}  // namespace quillpost
