#pragma once

// The IPv4 lookup and connect steps of platform/socket.h, through the BSD
// socket calls that POSIX and Winsock share. Each system's socket.cpp
// includes this once, after its system headers and after it has defined, in
// an unnamed namespace inside quillpost, what differs:
//   Native(NativeSocket)     the system's socket (an int, a SOCKET)
//   SocketLength             socklen_t, int
//   StartSockets()           false when the socket library cannot start
//   LastSocketError()        errno, WSAGetLastError()
//   kConnectInProgress, kConnectionRefused   the system's codes for those
//   NoSuchName(error)        whether getaddrinfo's error says the name is unknown

#include <string>

#include "platform/socket.h"

namespace quillpost {

bool IsIpv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

Ipv4Lookup LookUpIpv4(const std::string& host, std::uint32_t& address) {
    if (!StartSockets()) return Ipv4Lookup::Failed;
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        address = dotted.s_addr;
        return Ipv4Lookup::Found;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || !found) {
        if (found) freeaddrinfo(found);
        return NoSuchName(error) ? Ipv4Lookup::NameNotFound : Ipv4Lookup::Failed;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return Ipv4Lookup::Found;
}

ConnectStart StartConnect(NativeSocket socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(Native(socket), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return ConnectStart::Connected;
    const int error = LastSocketError();
    if (error == kConnectInProgress) return ConnectStart::InProgress;
    return error == kConnectionRefused ? ConnectStart::Refused : ConnectStart::Failed;
}

ConnectStart ConnectResult(NativeSocket socket) {
    int error = 0;
    SocketLength length = sizeof error;
    if (getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return ConnectStart::Failed;
    if (error == 0) return ConnectStart::Connected;
    return error == kConnectionRefused ? ConnectStart::Refused : ConnectStart::Failed;
}

std::string LocalAddressOf(NativeSocket socket) {
    sockaddr_in local{};
    SocketLength length = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        return {};
    return text;
}

}  // namespace quillpost
