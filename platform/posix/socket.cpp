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

int Native(NativeSocket socket) { return static_cast<int>(socket); }

using SocketLength = socklen_t;
constexpr int kConnectInProgress = EINPROGRESS;
constexpr int kConnectionRefused = ECONNREFUSED;
bool StartSockets() { return true; }
int LastSocketError() { return errno; }
bool NoSuchName(int lookupError) { return lookupError == EAI_NONAME || lookupError == EAI_NODATA; }

// Reads errno, so it must be given the result of a system call directly, with nothing in between
// that could change errno.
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
}  // namespace quillpost

#include "platform/ipv4_socket_steps.h"

namespace quillpost {

WakeSignal::WakeSignal() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

// Adds 1 to the eventfd counter. The waits below don't read the counter back, so after one Raise
// they keep returning at once.
void WakeSignal::Raise() {
    std::uint64_t one = 1;
    if (handle_ >= 0 && write(static_cast<int>(handle_), &one, sizeof one) < 0) {
        // A full counter is still readable, so the wake-up is not lost.
    }
}

WaitOutcome WaitOnSocket(NativeSocket socket, SocketWait wait, int timeoutMs, const WakeSignal& wake) {
    const short events = wait == SocketWait::Readable ? POLLIN : POLLOUT;
    pollfd fds[2] = {{Native(socket), events, 0}, {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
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
    if (socket >= 0) close(Native(socket));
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
    const int fd = accept4(Native(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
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
    return TransferOf(send(Native(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

Transfer ReceiveSome(NativeSocket socket, char* into, std::size_t size) {
    return TransferOf(recv(Native(socket), into, size, MSG_DONTWAIT));
}

}  // namespace quillpost
