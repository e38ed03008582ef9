#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "delivery/socket_io.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;
typedef struct ssl_session_st SSL_SESSION;

namespace quillpost {

// A TLS client over a non-blocking socket: the chain is verified against the
// system's trust store (OpenSSL's default paths, so SSL_CERT_FILE applies) and
// an optional extra CA file, the certificate must name the host (DNS name or
// IPv4 address), and SNI is sent for host names only. The handshake runs on
// first use and counts as done only when verification gave X509_V_OK.
// Writes go through our own BIO, which sends with MSG_NOSIGNAL: a peer that
// closed never raises SIGPIPE.
// A BIO over a non-blocking socket that sends with MSG_NOSIGNAL; the socket stays the caller's.
BIO* NewNoSignalSocketBio(NativeSocket socket);

// What the TLS connections of one send to one host share: the trust store,
// loaded once, and the server's latest session (ticket), offered on the next
// connection so that it may skip the full handshake. Only a handshake that
// verified the chain and the host leaves a session behind, and the session is
// offered only to the host it was made for.
class TlsClientContext {
public:
    // nullptr when OpenSSL cannot set it up or the extra CA file cannot be loaded.
    static std::unique_ptr<TlsClientContext> Create(const std::string& host, const std::string& extraCaFile);
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    const std::string& Host() const { return host_; }
    SSL_CTX* Get() const { return context_; }
    // The session to offer next; nullptr before the first connection gave one.
    SSL_SESSION* LatestSession() const { return latest_; }

private:
    explicit TlsClientContext(std::string host) : host_(std::move(host)) {}
    static int KeepSession(SSL* ssl, SSL_SESSION* session);

    std::string host_;
    SSL_CTX* context_ = nullptr;
    SSL_SESSION* latest_ = nullptr;
};

class TlsTransport final : public Transport {
public:
    // Prepares a client for the context's host before the connection exists;
    // nullptr when OpenSSL cannot set it up. The context must outlive it.
    static std::unique_ptr<TlsTransport> Create(const TlsClientContext& context, const SessionStop& stop);

    ~TlsTransport() override;
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // Hands over the connected socket.
    bool Attach(Socket socket);
    // Runs the handshake now rather than on first use (after STARTTLS).
    IoStatus Handshake(std::chrono::milliseconds timeout);
    // Why the handshake failed, in a few words for the log; empty while it has not.
    const std::string& FailureReason() const { return failureReason_; }
    // The handshake failed on the server's certificate (not on the connection).
    bool CertificateRejected() const { return certificateRejected_; }
    // The protocol and cipher agreed, as "TLSv1.3, TLS_AES_256_GCM_SHA384".
    std::string Agreed() const;

    IoStatus Send(std::string_view data, std::chrono::milliseconds timeout) override;

private:
    explicit TlsTransport(const SessionStop& stop) : stop_(stop) {}
    IoStatus Receive(char* into, std::size_t size, std::size_t& received, std::chrono::milliseconds timeout) override;
    // Waits as OpenSSL asks after a call that returned result; Ok means try again.
    IoStatus WaitAfter(int result, std::chrono::milliseconds timeout);
    void NoteHandshakeFailure(IoStatus status);

    const SessionStop& stop_;
    Socket socket_;
    SSL* ssl_ = nullptr;
    bool handshakeDone_ = false;
    bool failed_ = false;
    std::string failureReason_;
    bool certificateRejected_ = false;
};

}  // namespace quillpost
