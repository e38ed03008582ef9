#include "delivery/tls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdint>

#include "delivery/session_stop.h"
#include "platform/trust_roots.h"

namespace quillpost {
namespace {

// The BIO's data pointer holds the socket number itself, not an address, as NewNoSignalSocketBio
// stored it.
NativeSocket SocketOf(BIO* bio) { return reinterpret_cast<std::intptr_t>(BIO_get_data(bio)); }

bool IsRetry(const Transfer& transfer) { return transfer.wouldBlock || transfer.interrupted; }

int BioWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    const Transfer transfer = SendSome(SocketOf(bio), data, static_cast<std::size_t>(length));
    // Without the retry flag OpenSSL would take a full socket for a broken one, and WaitAfter
    // would give the connection up instead of waiting.
    if (transfer.bytes < 0 && IsRetry(transfer)) BIO_set_retry_write(bio);
    return static_cast<int>(transfer.bytes);
}

int BioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    const Transfer transfer = ReceiveSome(SocketOf(bio), data, static_cast<std::size_t>(length));
    if (transfer.bytes < 0 && IsRetry(transfer)) BIO_set_retry_read(bio);
    return static_cast<int>(transfer.bytes);
}

// OpenSSL flushes the BIO during the handshake and takes 0 as failure. Nothing is buffered here,
// so a flush has always succeeded; other commands are answered with 0, not supported.
long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

// Built once per process; OpenSSL 3 initialises itself on first use.
const BIO_METHOD* NoSignalSocketMethod() {
    // Sessions run on threads of their own; C++ lets one of them initialise the static while the
    // others wait. A null result is kept as well, so callers test for it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quillpost socket");
        if (m) {
            BIO_meth_set_write(m, BioWrite);
            BIO_meth_set_read(m, BioRead);
            BIO_meth_set_ctrl(m, BioControl);
            BIO_meth_set_create(m, BioCreate);
        }
        return m;
    }();
    return method;
}

}  // namespace

BIO* NewNoSignalSocketBio(NativeSocket socket) {
    const BIO_METHOD* method = NoSignalSocketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    // The method has no destroy callback, so freeing the BIO leaves the socket open.
    if (bio) BIO_set_data(bio, reinterpret_cast<void*>(socket));
    return bio;
}

std::unique_ptr<TlsClientContext> TlsClientContext::Create(const std::string& host, const std::string& extraCaFile) {
    std::unique_ptr<TlsClientContext> shared(new TlsClientContext(host));
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context || !NoSignalSocketMethod()) {
        SSL_CTX_free(context);
        return nullptr;
    }
    shared->context_ = context;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // The sessions are kept here, one at a time, not in OpenSSL's own cache.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_app_data(context, shared.get());
    SSL_CTX_sess_set_new_cb(context, KeepSession);
    if (!LoadSystemTrustRoots(context)) return nullptr;
    if (!extraCaFile.empty() && SSL_CTX_load_verify_locations(context, extraCaFile.c_str(), nullptr) != 1)
        return nullptr;
    return shared;
}

TlsClientContext::~TlsClientContext() {
    SSL_SESSION_free(latest_);
    SSL_CTX_free(context_);
}

int TlsClientContext::KeepSession(SSL* ssl, SSL_SESSION* session) {
    auto* shared = static_cast<TlsClientContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    // Called only after a handshake that passed verification; a session that cannot be resumed is no use.
    if (!shared || SSL_get_verify_result(ssl) != X509_V_OK || !SSL_SESSION_is_resumable(session)) return 0;
    // A copy: OpenSSL marks the connection's own session unusable when the
    // server ends the connection without close_notify, as some do after QUIT.
    if (SSL_SESSION* copy = SSL_SESSION_dup(session)) {
        SSL_SESSION_free(shared->latest_);
        shared->latest_ = copy;
    }
    return 0;
}

std::unique_ptr<TlsTransport> TlsTransport::Create(const TlsClientContext& context, const SessionStop& stop) {
    std::unique_ptr<TlsTransport> transport(new TlsTransport(stop));
    ERR_clear_error();
    transport->ssl_ = SSL_new(context.Get());
    if (!transport->ssl_) return nullptr;
    SSL_set_connect_state(transport->ssl_);
    const std::string& host = context.Host();
    if (IsIpv4Address(host)) {
        // An address is checked against the certificate's IP entries and never sent as SNI.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(transport->ssl_), host.c_str()) != 1) return nullptr;
    } else {
        SSL_set_hostflags(transport->ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(transport->ssl_, host.c_str()) != 1) return nullptr;
        if (SSL_set_tlsext_host_name(transport->ssl_, host.c_str()) != 1) return nullptr;
    }
    // A server that does not take the session back makes a full handshake, verified as the first.
    if (SSL_SESSION* session = context.LatestSession(); session && SSL_set_session(transport->ssl_, session) != 1)
        return nullptr;
    return transport;
}

TlsTransport::~TlsTransport() {
    if (ssl_) {
        // One close_notify, without waiting, unless the user stopped the send.
        if (handshakeDone_ && !failed_) stop_.IfRunning([this] { SSL_shutdown(ssl_); });
        SSL_free(ssl_);
    }
}

bool TlsTransport::Attach(Socket socket) {
    BIO* bio = NewNoSignalSocketBio(socket.Fd());
    if (!bio) return false;
    SSL_set_bio(ssl_, bio, bio);
    socket_ = std::move(socket);
    return true;
}

IoStatus TlsTransport::WaitAfter(int result, std::chrono::milliseconds timeout) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ: return WaitForSocket(socket_.Fd(), SocketWait::Readable, timeout, stop_);
        case SSL_ERROR_WANT_WRITE: return WaitForSocket(socket_.Fd(), SocketWait::Writable, timeout, stop_);
        case SSL_ERROR_ZERO_RETURN: failed_ = true; return IoStatus::Closed;
        case SSL_ERROR_SSL:
            failed_ = true;
            // A peer that hung up without close_notify closed the connection all the same.
            return ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING ? IoStatus::Closed
                                                                                               : IoStatus::Failed;
        default: failed_ = true; return IoStatus::Failed;
    }
}

IoStatus TlsTransport::Handshake(std::chrono::milliseconds timeout) {
    if (handshakeDone_) return IoStatus::Ok;
    if (failed_ || !socket_.Valid()) return IoStatus::Failed;
    for (;;) {
        int result = 0;
        // Every OpenSSL call that may write runs under the stop's lock, as plain sends do.
        if (!stop_.IfRunning([&] {
                ERR_clear_error();
                result = SSL_connect(ssl_);
            }))
            return IoStatus::Stopped;
        if (result == 1) break;
        IoStatus waited = WaitAfter(result, timeout);
        if (waited != IoStatus::Ok) {
            NoteHandshakeFailure(waited);
            return waited == IoStatus::Closed ? IoStatus::Failed : waited;
        }
    }
    if (SSL_get_verify_result(ssl_) != X509_V_OK || !SSL_get0_peer_certificate(ssl_)) {
        failed_ = true;
        NoteHandshakeFailure(IoStatus::Failed);
        return IoStatus::Failed;
    }
    handshakeDone_ = true;
    return IoStatus::Ok;
}

void TlsTransport::NoteHandshakeFailure(IoStatus status) {
    const long verified = SSL_get_verify_result(ssl_);
    if (verified != X509_V_OK) {
        certificateRejected_ = true;
        failureReason_ =
            std::string("the server's certificate is not accepted (") + X509_verify_cert_error_string(verified) + ")";
    } else if (status == IoStatus::TimedOut) {
        failureReason_ = "no answer from the server (time out)";
    } else if (status == IoStatus::Stopped) {
        failureReason_ = "stopped";
    } else if (const unsigned long error = ERR_peek_last_error()) {
        const char* reason = ERR_reason_error_string(error);
        failureReason_ = reason ? reason : "TLS error";
    } else {
        failureReason_ = "the server closed the connection";
    }
}

std::string TlsTransport::Agreed() const {
    if (!handshakeDone_) return {};
    const char* cipher = SSL_get_cipher_name(ssl_);
    return std::string(SSL_get_version(ssl_)) + ", " + (cipher ? cipher : "unknown cipher");
}

IoStatus TlsTransport::Send(std::string_view data, std::chrono::milliseconds timeout) {
    if (failed_ || !socket_.Valid()) return IoStatus::Failed;
    if (!handshakeDone_) {
        IoStatus shaken = Handshake(timeout);
        if (shaken != IoStatus::Ok) return shaken;
    }
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::size_t written = 0;
        int result = 0;
        if (!stop_.IfRunning([&] {
                ERR_clear_error();
                result = SSL_write_ex(ssl_, data.data() + sent, data.size() - sent, &written);
            }))
            return IoStatus::Stopped;
        if (result == 1) {
            sent += written;
            continue;
        }
        IoStatus waited = WaitAfter(result, timeout);
        if (waited != IoStatus::Ok) return waited;
    }
    return IoStatus::Ok;
}

IoStatus TlsTransport::Receive(char* into, std::size_t size, std::size_t& received, std::chrono::milliseconds timeout) {
    if (failed_ || !socket_.Valid()) return IoStatus::Failed;
    if (!handshakeDone_) {
        IoStatus shaken = Handshake(timeout);
        if (shaken != IoStatus::Ok) return shaken;
    }
    for (;;) {
        int result = 0;
        if (!stop_.IfRunning([&] {
                ERR_clear_error();
                result = SSL_read_ex(ssl_, into, size, &received);
            }))
            return IoStatus::Stopped;
        if (result == 1) return IoStatus::Ok;
        IoStatus waited = WaitAfter(result, timeout);
        if (waited != IoStatus::Ok) return waited;
    }
}

}  // namespace quillpost
