#include "delivery/socket_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "delivery/session_stop.h"

namespace quillpost {

Socket::~Socket() { Close(); }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

IoStatus WaitForSocket(int fd, short events, std::chrono::milliseconds timeout, const SessionStop& stop) {
    using Clock = std::chrono::steady_clock;
    const bool limited = timeout.count() >= 0;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (stop.Requested()) return IoStatus::Stopped;
        int wait = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
        }
        pollfd fds[2] = {{fd, events, 0}, {stop.WakeDescriptor(), POLLIN, 0}};
        int ready = poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return IoStatus::Failed;
        }
        if (fds[1].revents != 0 || stop.Requested()) return IoStatus::Stopped;
        if (fds[0].revents != 0) return IoStatus::Ok;  // errors and hang-ups show in the next call
        if (ready == 0 && limited && Clock::now() >= deadline) return IoStatus::TimedOut;
    }
}

std::optional<Socket> ConnectTcp(const std::string& host, std::int32_t port, const SessionStop& stop) {
    if (host.empty() || port < 1 || port > 65535) return std::nullopt;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (stop.Requested()) return std::nullopt;

    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.valid()) return std::nullopt;
    // Every command waits for its reply: a small write must go out at once,
    // not wait for the acknowledgement of the one before it.
    const int noDelay = 1;
    setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return std::nullopt;
        // The kernel's own connect timeout bounds this wait.
        if (WaitForSocket(socket.fd(), POLLOUT, std::chrono::milliseconds(-1), stop) != IoStatus::Ok)
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    return socket;
}

SendResult SendAll(int fd, std::string_view data, std::size_t maxChunk, std::chrono::milliseconds timeout,
                   const SessionStop& stop) {
    std::size_t sent = 0;
    // Most sends find room at once: wait for it only after one did not.
    bool mustWait = false;
    while (sent < data.size()) {
        if (mustWait) {
            IoStatus waited = WaitForSocket(fd, POLLOUT, timeout, stop);
            if (waited != IoStatus::Ok) return {waited, sent};
        }
        std::size_t chunk = std::min(maxChunk, data.size() - sent);
        ssize_t n = -1;
        int error = 0;
        // A stop that came after the wait still keeps these bytes back.
        if (!stop.IfRunning([&] {
                n = send(fd, data.data() + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
                error = errno;
            }))
            return {IoStatus::Stopped, sent};
        if (n < 0) {
            mustWait = error == EAGAIN || error == EWOULDBLOCK;
            if (mustWait || error == EINTR) continue;
            return {IoStatus::Failed, sent};
        }
        mustWait = false;
        sent += static_cast<std::size_t>(n);
    }
    return {IoStatus::Ok, sent};
}

IoStatus PlainTransport::Send(std::string_view data, std::chrono::milliseconds timeout) {
    return SendAll(socket_.fd(), data, kSendChunk, timeout, stop_).status;
}

IoStatus PlainTransport::Receive(char* into, std::size_t size, std::size_t& received,
                                 std::chrono::milliseconds timeout) {
    for (;;) {
        IoStatus waited = WaitForSocket(socket_.fd(), POLLIN, timeout, stop_);
        if (waited != IoStatus::Ok) return waited;
        ssize_t n = recv(socket_.fd(), into, size, MSG_DONTWAIT);
        if (n == 0) return IoStatus::Closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return IoStatus::Failed;
        }
        received = static_cast<std::size_t>(n);
        return IoStatus::Ok;
    }
}

Socket PlainTransport::ReleaseForTls(std::size_t& dropped) {
    dropped = DiscardReceived();
    char scratch[4096];
    for (;;) {
        ssize_t n = recv(socket_.fd(), scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return std::move(socket_);
}

IoStatus Transport::ReceiveByte(char& byte, std::chrono::milliseconds timeout) {
    if (position_ == length_) {
        std::size_t received = 0;
        IoStatus status = Receive(buffer_, sizeof buffer_, received, timeout);
        if (status != IoStatus::Ok) return status;
        position_ = 0;
        length_ = received;
    }
    byte = buffer_[position_++];
    return IoStatus::Ok;
}

std::size_t Transport::DiscardReceived() {
    const std::size_t unread = length_ - position_;
    position_ = length_ = 0;
    return unread;
}

IoStatus ReceiveLine(Transport& transport, std::size_t bufferSize, std::chrono::milliseconds timeout,
                     ReceivedLine& line) {
    line.text.clear();
    line.complete = false;
    const std::size_t room = bufferSize > 1 ? bufferSize - 1 : 1;
    while (line.text.size() < room) {
        char byte = 0;
        IoStatus status = transport.ReceiveByte(byte, timeout);
        if (status != IoStatus::Ok) return status;
        line.text.push_back(byte);
        if (byte == '\n') {
            line.text.pop_back();
            if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            line.complete = true;
            return IoStatus::Ok;
        }
    }
    return IoStatus::Ok;
}

}  // namespace quillpost
