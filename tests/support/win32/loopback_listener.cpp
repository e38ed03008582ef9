#include "tests/support/loopback_listener.h"

#include <winsock2.h>
#include <windows.h>

#include <stdexcept>

namespace quillpost::test {

LoopbackListener::LoopbackListener(int backlog) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("loopback listener: no Winsock");
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
        throw std::runtime_error("loopback listener: cannot listen");
    }
    socket_ = static_cast<NativeSocket>(s);
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

NativeSocket AcceptOn(NativeSocket listener) {
    // An accepted socket takes the listener's non-blocking mode.
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<NativeSocket>(s);
}

bool SendsWithoutDelay(NativeSocket socket) {
    BOOL noDelay = FALSE;
    int size = sizeof noDelay;
    return getsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay),
                      &size) == 0 &&
           noDelay;
}

void ShutdownSocket(NativeSocket socket) { shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

}  // namespace quillpost::test
