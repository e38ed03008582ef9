#pragma once

#include <cstdint>

namespace quillpost {

// How a session protects its connection: not at all, TLS from the first byte
// (implicit TLS, usually port 465), or plain SMTP switched to TLS with
// STARTTLS (usually port 587). STARTTLS never falls back to plain text.
enum class ConnectionSecurity { None, Tls, StartTls };

// The mode the stored pair of switches means. STARTTLS is stored with
// SrvReqSSL set, so a copy of the program that knows only SrvReqSSL tries TLS
// and fails safely; SrvReqSSL off always means no security.
constexpr ConnectionSecurity SecurityFromStored(bool srvReqSSL, bool srvReqStartTLS) {
    if (!srvReqSSL) return ConnectionSecurity::None;
    return srvReqStartTLS ? ConnectionSecurity::StartTls : ConnectionSecurity::Tls;
}

constexpr bool StoredSrvReqSSL(ConnectionSecurity security) { return security != ConnectionSecurity::None; }

constexpr bool StoredSrvReqStartTLS(ConnectionSecurity security) { return security == ConnectionSecurity::StartTls; }

// The port mail programs use for each mode: 25, 465, 587.
constexpr std::int32_t DefaultPort(ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::Tls: return 465;
        case ConnectionSecurity::StartTls: return 587;
        case ConnectionSecurity::None: break;
    }
    return 25;
}

}  // namespace quillpost
