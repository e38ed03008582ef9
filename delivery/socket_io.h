#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/socket.h"

namespace quillpost {

class SessionStop;

enum class IoStatus { Ok, TimedOut, Closed, Failed, Stopped };

// An owned socket.
class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = kNoSocket; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    NativeSocket Fd() const { return fd_; }
    bool Valid() const { return fd_ != kNoSocket; }
    void Close();

private:
    NativeSocket fd_ = kNoSocket;
};

// Waits until the socket is ready, the timeout runs out (a negative timeout
// never does) or the stop is requested.
IoStatus WaitForSocket(NativeSocket fd, SocketWait wait, std::chrono::milliseconds timeout, const SessionStop& stop);

enum class ConnectFailure { BadPort, NameNotFound, LookupFailed, Refused, TimedOut, Failed, Stopped };

// Connects over IPv4 to a dotted address or the first address of a name,
// waiting at most the timeout for the connection (the name lookup is the
// resolver's own). The socket is non-blocking: every later wait goes through
// WaitForSocket. Nagle's algorithm is off (TCP_NODELAY). resolve turns the
// host into an address (nothing: not found); empty: the system's resolver.
// The failure's text says why as a clause ("the connection was refused").
Result<Socket, ConnectFailure> ConnectTcp(
    const std::string& host, std::int32_t port, std::chrono::milliseconds timeout, const SessionStop& stop,
    const std::function<std::optional<std::uint32_t>(const std::string&)>& resolve = {});

struct SendResult {
    IoStatus status;
    std::size_t sent;
};
// Sends all bytes, at most maxChunk per call; a call that finds no room
// waits at most the timeout for it. Never raises SIGPIPE.
SendResult SendAll(NativeSocket fd, std::string_view data, std::size_t maxChunk, std::chrono::milliseconds timeout,
                   const SessionStop& stop);

// One connection as the session sees it, over plain TCP or TLS. Both kinds
// read through the one receive buffer here.
class Transport {
public:
    virtual ~Transport() = default;
    // Sends every byte; Ok only when all went out.
    virtual IoStatus Send(std::string_view data, std::chrono::milliseconds timeout) = 0;
    // The next byte from the server, waiting at most until the deadline for it.
    IoStatus ReceiveByte(char& byte, std::chrono::steady_clock::time_point deadline);

protected:
    // Reads what has come (at least one byte, at most size), waiting at most
    // the timeout; Ok with received above 0, or why not.
    virtual IoStatus Receive(char* into, std::size_t size, std::size_t& received,
                             std::chrono::milliseconds timeout) = 0;
    // Forgets the bytes received and not read yet; returns how many there were.
    std::size_t DiscardReceived();

private:
    char buffer_[4096];
    std::size_t position_ = 0;
    std::size_t length_ = 0;
};

class PlainTransport final : public Transport {
public:
    // At most this much per send call: a body piece of the session (64 KiB)
    // and what dot-stuffing added to it go out in one.
    static constexpr std::size_t kSendChunk = 128 * 1024;

    PlainTransport(Socket socket, const SessionStop& stop) : socket_(std::move(socket)), stop_(stop) {}
    IoStatus Send(std::string_view data, std::chrono::milliseconds timeout) override;

    // Gives the socket up for a TLS handshake. Whatever the server sent and
    // was not read yet, also what still waits in the socket, is dropped, so
    // that nothing sent in the clear is taken for a reply over TLS; dropped
    // tells how many bytes that was.
    Socket ReleaseForTls(std::size_t& dropped);

private:
    IoStatus Receive(char* into, std::size_t size, std::size_t& received, std::chrono::milliseconds timeout) override;

    Socket socket_;
    const SessionStop& stop_;
};

struct ReceivedLine {
    std::string text;       // without its line end
    bool complete = false;  // false: the buffer filled first and the line goes on
};
// Reads one reply line into a buffer of bufferSize bytes (one kept for the
// terminating null the log texts carry): a longer line comes in pieces. The
// deadline bounds the whole read, however slowly the bytes come.
IoStatus ReceiveLine(Transport& transport, std::size_t bufferSize, std::chrono::steady_clock::time_point deadline,
                     ReceivedLine& line);

}  // namespace quillpost
