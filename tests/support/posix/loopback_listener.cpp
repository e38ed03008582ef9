#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillpost::test {

LoopbackListener::LoopbackListener(int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("loopback listener: cannot listen");
    }
    socket_ = fd;
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(static_cast<int>(socket_)); }

NativeSocket AcceptOn(NativeSocket listener) {
    const int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

bool SendsWithoutDelay(NativeSocket socket) {
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    return getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 && noDelay != 0;
}

void ShutdownSocket(NativeSocket socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

}  // namespace quillpost::test
