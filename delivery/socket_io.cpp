#include "delivery/socket_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "delivery/send_log_text.h"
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
    // Without this reset the destructor would close the same number again, which the system may by
    // then have given to another socket.
    fd_ = kNoSocket;
}

IoStatus WaitForSocket(NativeSocket fd, SocketWait wait, std::chrono::milliseconds timeout, const SessionStop& stop) {
    using Clock = std::chrono::steady_clock;
    const bool limited = timeout.count() >= 0;
    // The deadline is fixed once, so interrupted waits don't lengthen the timeout. It goes unused
    // when the timeout is negative.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (stop.Requested()) return IoStatus::Stopped;
        int waitMs = -1;
        if (limited) {
            // Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on waits of 0. A
            // deadline already past is clamped to 0, which makes a timeout of 0 a single check
            // without waiting.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
        }
        const WaitOutcome outcome = WaitOnSocket(fd, wait, waitMs, stop.Wake());
        if (outcome == WaitOutcome::Interrupted) continue;
        if (outcome == WaitOutcome::Failed) return IoStatus::Failed;
        // The stop is asked for again after the wait, so it wins over a socket that became ready
        // at the same moment.
        if (outcome == WaitOutcome::Woken || stop.Requested()) return IoStatus::Stopped;
        if (outcome == WaitOutcome::Ready) return IoStatus::Ok;  // errors and hang-ups show in the next call
        if (limited && Clock::now() >= deadline) return IoStatus::TimedOut;
    }
}

namespace {

Ipv4Lookup LookUpWith(const std::function<std::optional<std::uint32_t>(const std::string&)>& resolve,
                      const std::string& host, std::uint32_t& address) {
    const std::optional<std::uint32_t> found = resolve(host);
    if (!found) return Ipv4Lookup::NameNotFound;
    address = *found;
    return Ipv4Lookup::Found;
}

}  // namespace

Result<Socket, ConnectFailure> ConnectTcp(
    const std::string& host, std::int32_t port, std::chrono::milliseconds timeout, const SessionStop& stop,
    const std::function<std::optional<std::uint32_t>(const std::string&)>& resolve) {
    const auto failed = [](ConnectFailure failure, std::string why) {
        return Failure<ConnectFailure>{std::move(why), failure};
    };
    const auto failedOther = [&] { return failed(ConnectFailure::Failed, "the connection failed"); };
    if (host.empty() || port < 1 || port > 65535) return failed(ConnectFailure::BadPort, "the port must be 1 to 65535");

    std::uint32_t address = 0;
    const Ipv4Lookup lookup = resolve ? LookUpWith(resolve, host, address) : LookUpIpv4(host, address);
    switch (lookup) {
        case Ipv4Lookup::Found: break;
        case Ipv4Lookup::NameNotFound:
            return failed(ConnectFailure::NameNotFound, "the name \"" + host + "\" was not found");
        case Ipv4Lookup::Failed:
            return failed(ConnectFailure::LookupFailed, "the name \"" + host + "\" could not be looked up");
    }
    if (stop.Requested()) return failed(ConnectFailure::Stopped, "the connection was stopped");

    Socket socket(OpenTcpSocket());
    if (!socket.Valid()) return failedOther();
    ConnectStart start = StartConnect(socket.Fd(), address, static_cast<std::uint16_t>(port));
    if (start == ConnectStart::InProgress) {
        // A full accept queue drops the handshake without a word: only the timeout ends that wait.
        const IoStatus waited = WaitForSocket(socket.Fd(), SocketWait::Writable, timeout, stop);
        if (waited == IoStatus::TimedOut)
            return failed(ConnectFailure::TimedOut, "no answer within " + WaitText(timeout));
        if (waited == IoStatus::Stopped) return failed(ConnectFailure::Stopped, "the connection was stopped");
        if (waited != IoStatus::Ok) return failedOther();
        start = ConnectResult(socket.Fd());
    }
    if (start == ConnectStart::Refused) return failed(ConnectFailure::Refused, "the connection was refused");
    if (start != ConnectStart::Connected) return failedOther();
    return socket;
}

// The timeout starts afresh with each wait and does not bound the whole send. With maxChunk 1400,
// 3000 bytes go out as 1400, 1400 and 200 when each call takes its full chunk. After a failure,
// sent still tells how much was handed to the system.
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
            // An interrupted call is repeated at once; only a full socket makes the next turn
            // wait.
            if (mustWait || transfer.interrupted) continue;
            return {IoStatus::Failed, sent};
        }
        mustWait = false;
        sent += static_cast<std::size_t>(transfer.bytes);
    }
    return {IoStatus::Ok, sent};
}

IoStatus PlainTransport::Send(std::string_view data, std::chrono::milliseconds timeout) {
    return SendAll(socket_.Fd(), data, kSendChunk, timeout, stop_).status;
}

IoStatus PlainTransport::Receive(char* into, std::size_t size, std::size_t& received,
                                 std::chrono::milliseconds timeout) {
    for (;;) {
        IoStatus waited = WaitForSocket(socket_.Fd(), SocketWait::Readable, timeout, stop_);
        if (waited != IoStatus::Ok) return waited;
        const Transfer transfer = ReceiveSome(socket_.Fd(), into, size);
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
        const Transfer transfer = ReceiveSome(socket_.Fd(), scratch, sizeof scratch);
        if (transfer.bytes > 0) {
            dropped += static_cast<std::size_t>(transfer.bytes);
            continue;
        }
        if (transfer.bytes < 0 && transfer.interrupted) continue;
        break;
    }
    return std::move(socket_);
}

IoStatus Transport::ReceiveByte(char& byte, std::chrono::steady_clock::time_point deadline) {
    if (position_ == length_) {
        std::size_t received = 0;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return IoStatus::TimedOut;
        IoStatus status = Receive(buffer_, sizeof buffer_, received, left);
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

IoStatus ReceiveLine(Transport& transport, std::size_t bufferSize, std::chrono::steady_clock::time_point deadline,
                     ReceivedLine& line) {
    line.text.clear();
    line.complete = false;
    const std::size_t room = bufferSize > 1 ? bufferSize - 1 : 1;
    while (line.text.size() < room) {
        char byte = 0;
        IoStatus status = transport.ReceiveByte(byte, deadline);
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
