#include "tests/support/loopback_listener.h"

#include <winsock2.h>
#include <windows.h>

#include <stdexcept>

namespace quillpost::test {

LoopbackListener::LoopbackListener(int backlog) {
    socket_ = ListenOnLoopback(port_, backlog);
    if (socket_ == kNoSocket) throw std::runtime_error("loopback listener: cannot listen");
}

LoopbackListener::~LoopbackListener() { closesocket(static_cast<SOCKET>(socket_)); }

NativeSocket AcceptOn(NativeSocket listener) { return AcceptWaiting(listener); }

bool SendsWithoutDelay(NativeSocket socket) {
    BOOL noDelay = FALSE;
    int size = sizeof noDelay;
    return getsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay),
                      &size) == 0 &&
           noDelay;
}

void ShutdownSocket(NativeSocket socket) { shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

}  // namespace quillpost::test
