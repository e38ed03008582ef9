#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "delivery/socket_io.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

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

class TlsTransport final : public Transport {
public:
    // Prepares the client for host before any connection exists; nullptr when
    // OpenSSL cannot set it up or the extra CA file cannot be loaded.
    static std::unique_ptr<TlsTransport> Create(const std::string& host, const std::string& extraCaFile,
                                                const SessionStop& stop);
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
    IoStatus Receive(char* into, std::size_t size, std::size_t& received,
                     std::chrono::milliseconds timeout) override;
    // Waits as OpenSSL asks after a call that returned result; Ok means try again.
    IoStatus WaitAfter(int result, std::chrono::milliseconds timeout);
    void NoteHandshakeFailure(IoStatus status);

    const SessionStop& stop_;
    Socket socket_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool handshakeDone_ = false;
    bool failed_ = false;
    std::string failureReason_;
    bool certificateRejected_ = false;
};

}  // namespace quillpost
