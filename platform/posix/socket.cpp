#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quillpost {
namespace {

int Fd(NativeSocket socket) { return static_cast<int>(socket); }

Transfer TransferOf(ssize_t n) {
    Transfer transfer;
    transfer.bytes = n;
    if (n < 0) {
        transfer.wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;
        transfer.interrupted = errno == EINTR;
    }
    return transfer;
}

}  // namespace

WakeSignal::WakeSignal() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

void WakeSignal::Raise() {
    std::uint64_t one = 1;
    if (handle_ >= 0 && write(static_cast<int>(handle_), &one, sizeof one) < 0) {
        // A full counter is still readable, so the wake-up is not lost.
    }
}

WaitOutcome WaitOnSocket(NativeSocket socket, SocketWait wait, int timeoutMs, const WakeSignal& wake) {
    const short events = wait == SocketWait::Readable ? POLLIN : POLLOUT;
    pollfd fds[2] = {{Fd(socket), events, 0}, {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) return errno == EINTR ? WaitOutcome::Interrupted : WaitOutcome::Failed;
    if (fds[1].revents != 0) return WaitOutcome::Woken;
    if (fds[0].revents != 0) return WaitOutcome::Ready;
    return ready == 0 ? WaitOutcome::TimedOut : WaitOutcome::Interrupted;
}

void WaitForWake(const WakeSignal& wake, int timeoutMs) {
    pollfd fd{static_cast<int>(wake.NativeHandle()), POLLIN, 0};
    poll(&fd, 1, timeoutMs);
}

NativeSocket OpenTcpSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return kNoSocket;
    // Every command waits for its reply: a small write must go out at once,
    // not wait for the acknowledgement of the one before it.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return fd;
}

void CloseSocket(NativeSocket socket) {
    if (socket >= 0) close(Fd(socket));
}

NativeSocket ListenOnLoopback(int& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return fd;
}

NativeSocket AcceptWaiting(NativeSocket listener) {
    const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

bool IsIpv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

Ipv4Lookup LookUpIpv4(const std::string& host, std::uint32_t& address) {
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        address = dotted.s_addr;
        return Ipv4Lookup::Found;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || !found) {
        if (found) freeaddrinfo(found);
        return error == EAI_NONAME || error == EAI_NODATA ? Ipv4Lookup::NameNotFound : Ipv4Lookup::Failed;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return Ipv4Lookup::Found;
}

ConnectStart StartConnect(NativeSocket socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(Fd(socket), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return ConnectStart::Connected;
    if (errno == EINPROGRESS) return ConnectStart::InProgress;
    return errno == ECONNREFUSED ? ConnectStart::Refused : ConnectStart::Failed;
}

ConnectStart ConnectResult(NativeSocket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return ConnectStart::Failed;
    if (error == 0) return ConnectStart::Connected;
    return error == ECONNREFUSED ? ConnectStart::Refused : ConnectStart::Failed;
}

std::string LocalAddressOf(NativeSocket socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        return {};
    return text;
}

std::optional<std::string> CanonicalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::string(name);
    std::string canonical = found->ai_canonname ? found->ai_canonname : name;
    freeaddrinfo(found);
    return canonical;
}

Transfer SendSome(NativeSocket socket, const char* data, std::size_t size) {
    return TransferOf(send(Fd(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

Transfer ReceiveSome(NativeSocket socket, char* into, std::size_t size) {
    return TransferOf(recv(Fd(socket), into, size, MSG_DONTWAIT));
}

}  // namespace quillpost
