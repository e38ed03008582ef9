#pragma once

#include <optional>
#include <string_view>

#include "platform/socket.h"

namespace quillpost::test {

// A listening TCP socket on 127.0.0.1 at a port the system picks, for servers
// inside a test process. Accepted sockets are non-blocking and not inherited.
class LoopbackListener {
public:
    // Throws std::runtime_error when it cannot listen. The backlog is the
    // queue of connections not accepted yet that the system keeps.
    explicit LoopbackListener(int backlog = 8);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    // The next connection; kNoSocket once Stop() was called.
    NativeSocket Accept();
    // Ends Accept and every wait below on this listener's connections, now and later.
    void Stop() { stop_.Raise(); }
    const WakeSignal& StopSignal() const { return stop_; }

private:
    NativeSocket socket_ = kNoSocket;
    int port_ = 0;
    WakeSignal stop_;
};

// Sends all bytes, waiting for room; false when the peer went or the listener stopped.
bool SendAll(NativeSocket socket, std::string_view bytes, const WakeSignal& stop);
// Bytes received (at least one), waiting for them; 0 once the peer closed,
// failed or the listener stopped.
std::size_t ReceiveWaiting(NativeSocket socket, char* into, std::size_t size, const WakeSignal& stop);
// A connection waiting on a listening socket, taken without waiting; kNoSocket when none is there.
NativeSocket AcceptOn(NativeSocket listener);
// True when the socket sends small writes at once (TCP_NODELAY, no Nagle delay).
bool SendsWithoutDelay(NativeSocket socket);
// Ends both directions, so that the peer and any wait on the socket see the end.
void ShutdownSocket(NativeSocket socket);

}  // namespace quillpost::test
