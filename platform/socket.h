#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillpost {

// A socket as the system knows it: a descriptor on POSIX, a SOCKET on Windows.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// A signal raised once, from any thread, that ends every wait on it at once.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    void Raise();
    // An eventfd on POSIX, an event object on Windows.
    std::intptr_t NativeHandle() const { return handle_; }

private:
    std::intptr_t handle_;
};

enum class SocketWait { Readable, Writable };
enum class WaitOutcome { Ready, Woken, TimedOut, Interrupted, Failed };

// Waits until the socket is ready (readable includes a connection to accept),
// the signal is raised, or timeoutMs (-1: no limit) runs out. Errors and
// hang-ups count as ready: the next call shows them.
WaitOutcome WaitOnSocket(NativeSocket socket, SocketWait wait, int timeoutMs, const WakeSignal& wake);
// Waits for the signal alone.
void WaitForWake(const WakeSignal& wake, int timeoutMs);

// A non-blocking TCP socket over IPv4 with Nagle's algorithm off, not inherited
// by programs started later.
NativeSocket OpenTcpSocket();
void CloseSocket(NativeSocket socket);

// A non-blocking socket listening on 127.0.0.1 at a port the system picks
// (stored in port), not inherited; kNoSocket when it cannot listen.
NativeSocket ListenOnLoopback(int& port, int backlog = 8);
// A connection waiting on a listening socket, taken without waiting
// (non-blocking, not inherited); kNoSocket when none is there.
NativeSocket AcceptWaiting(NativeSocket listener);

// True when the text is a dotted IPv4 address.
bool IsIpv4Address(const std::string& text);

enum class Ipv4Lookup { Found, NameNotFound, Failed };
// A dotted address, or the first IPv4 address of the name, in network byte
// order. NameNotFound: the resolver answered that the name does not exist.
Ipv4Lookup LookUpIpv4(const std::string& host, std::uint32_t& address);
// The same, nothing when not found.
inline std::optional<std::uint32_t> ResolveIpv4(const std::string& host) {
    std::uint32_t address = 0;
    if (LookUpIpv4(host, address) != Ipv4Lookup::Found) return std::nullopt;
    return address;
}

enum class ConnectStart { Connected, InProgress, Refused, Failed };
ConnectStart StartConnect(NativeSocket socket, std::uint32_t address, std::uint16_t port);
// After the socket became writable: whether the connection was made.
ConnectStart ConnectResult(NativeSocket socket);

// The local end of a connected socket as a dotted address; empty when unknown.
std::string LocalAddressOf(NativeSocket socket);

// The host's name as the resolver knows it in full (the canonical name of
// the host name); nothing when the system gives none.
std::optional<std::string> CanonicalHostName();

struct Transfer {
    std::int64_t bytes = 0;    // -1 on a failure
    bool wouldBlock = false;   // the failure is: no room, or nothing there yet
    bool interrupted = false;  // the failure is: a signal came first
};
// One send or receive that never waits and never raises SIGPIPE.
Transfer SendSome(NativeSocket socket, const char* data, std::size_t size);
Transfer ReceiveSome(NativeSocket socket, char* into, std::size_t size);

}  // namespace quillpost
