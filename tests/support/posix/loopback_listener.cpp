#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillpost::test {

LoopbackListener::LoopbackListener(int backlog) {
    socket_ = ListenOnLoopback(port_, backlog);
    if (socket_ == kNoSocket) throw std::runtime_error("loopback listener: cannot listen");
}

LoopbackListener::~LoopbackListener() { close(static_cast<int>(socket_)); }

NativeSocket AcceptOn(NativeSocket listener) { return AcceptWaiting(listener); }

bool SendsWithoutDelay(NativeSocket socket) {
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    return getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 && noDelay != 0;
}

void ShutdownSocket(NativeSocket socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

}  // namespace quillpost::test
