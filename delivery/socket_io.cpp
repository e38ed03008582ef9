#include "delivery/socket_io.h"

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
        other.fd_ = kNoSocket;
    }
    return *this;
}

void Socket::Close() {
    CloseSocket(fd_);
    fd_ = kNoSocket;
}

IoStatus WaitForSocket(NativeSocket fd, SocketWait wait, std::chrono::milliseconds timeout, const SessionStop& stop) {
    using Clock = std::chrono::steady_clock;
    const bool limited = timeout.count() >= 0;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (stop.Requested()) return IoStatus::Stopped;
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
        }
        const WaitOutcome outcome = WaitOnSocket(fd, wait, waitMs, stop.Wake());
        if (outcome == WaitOutcome::Interrupted) continue;
        if (outcome == WaitOutcome::Failed) return IoStatus::Failed;
        if (outcome == WaitOutcome::Woken || stop.Requested()) return IoStatus::Stopped;
        if (outcome == WaitOutcome::Ready) return IoStatus::Ok;  // errors and hang-ups show in the next call
        if (limited && Clock::now() >= deadline) return IoStatus::TimedOut;
    }
}

std::optional<Socket> ConnectTcp(const std::string& host, std::int32_t port, const SessionStop& stop,
                                 const std::function<std::optional<std::uint32_t>(const std::string&)>& resolve) {
    if (host.empty() || port < 1 || port > 65535) return std::nullopt;

    const std::optional<std::uint32_t> address = resolve ? resolve(host) : ResolveIpv4(host);
    if (!address) return std::nullopt;
    if (stop.Requested()) return std::nullopt;

    Socket socket(OpenTcpSocket());
    if (!socket.valid()) return std::nullopt;
    const ConnectStart start = StartConnect(socket.fd(), *address, static_cast<std::uint16_t>(port));
    if (start == ConnectStart::Failed) return std::nullopt;
    if (start == ConnectStart::InProgress) {
        // The system's own connect timeout bounds this wait.
        if (WaitForSocket(socket.fd(), SocketWait::Writable, std::chrono::milliseconds(-1), stop) != IoStatus::Ok)
            return std::nullopt;
        if (!ConnectSucceeded(socket.fd())) return std::nullopt;
    }
    return socket;
}

SendResult SendAll(NativeSocket fd, std::string_view data, std::size_t maxChunk, std::chrono::milliseconds timeout,
                   const SessionStop& stop) {
    std::size_t sent = 0;
    // Most sends find room at once: wait for it only after one did not.
    bool mustWait = false;
    while (sent < data.size()) {
        if (mustWait) {
            IoStatus waited = WaitForSocket(fd, SocketWait::Writable, timeout, stop);
            if (waited != IoStatus::Ok) return {waited, sent};
        }
        std::size_t chunk = std::min(maxChunk, data.size() - sent);
        Transfer transfer;
        // A stop that came after the wait still keeps these bytes back.
        if (!stop.IfRunning([&] { transfer = SendSome(fd, data.data() + sent, chunk); }))
            return {IoStatus::Stopped, sent};
        if (transfer.bytes < 0) {
            mustWait = transfer.wouldBlock;
            if (mustWait || transfer.interrupted) continue;
            return {IoStatus::Failed, sent};
        }
        mustWait = false;
        sent += static_cast<std::size_t>(transfer.bytes);
    }
    return {IoStatus::Ok, sent};
}

IoStatus PlainTransport::Send(std::string_view data, std::chrono::milliseconds timeout) {
    return SendAll(socket_.fd(), data, kSendChunk, timeout, stop_).status;
}

IoStatus PlainTransport::Receive(char* into, std::size_t size, std::size_t& received,
                                 std::chrono::milliseconds timeout) {
    for (;;) {
        IoStatus waited = WaitForSocket(socket_.fd(), SocketWait::Readable, timeout, stop_);
        if (waited != IoStatus::Ok) return waited;
        const Transfer transfer = ReceiveSome(socket_.fd(), into, size);
        if (transfer.bytes == 0) return IoStatus::Closed;
        if (transfer.bytes < 0) {
            if (transfer.wouldBlock || transfer.interrupted) continue;
            return IoStatus::Failed;
        }
        received = static_cast<std::size_t>(transfer.bytes);
        return IoStatus::Ok;
    }
}

Socket PlainTransport::ReleaseForTls(std::size_t& dropped) {
    dropped = DiscardReceived();
    char scratch[4096];
    for (;;) {
        const Transfer transfer = ReceiveSome(socket_.fd(), scratch, sizeof scratch);
        if (transfer.bytes > 0) {
            dropped += static_cast<std::size_t>(transfer.bytes);
            continue;
        }
        if (transfer.bytes < 0 && transfer.interrupted) continue;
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
