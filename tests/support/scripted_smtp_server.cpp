#include "tests/support/scripted_smtp_server.h"

#include <openssl/ssl.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "delivery/tls_transport.h"
#include "tests/support/loopback_listener.h"

namespace quillpost::test {

// One accepted connection, plain or TLS, read a line at a time. Every wait
// ends when the server stops.
class ScriptedSmtpServer::Peer {
public:
    // The peer owns ssl and frees it, but the socket stays with AcceptLoop, which closes it after
    // Serve has returned.
    Peer(NativeSocket socket, SSL* ssl, const WakeSignal& stop) : socket_(socket), ssl_(ssl), stop_(stop) {}
    ~Peer() {
        if (ssl_) SSL_free(ssl_);
    }

    // After STARTTLS: what came in the clear and was not read yet is dropped.
    void UseTls(SSL* ssl) {
        ssl_ = ssl;
        position_ = length_ = 0;
    }
    bool Secure() const { return ssl_ != nullptr; }

    bool Write(const std::string& text) {
        if (!ssl_) return SendAll(socket_, text, stop_);
        std::size_t sent = 0;
        while (sent < text.size()) {
            // OpenSSL expects an unfinished write to be repeated with the same arguments. This
            // holds because sent moves only after a success.
            const int n = SSL_write(ssl_, text.data() + sent, static_cast<int>(text.size() - sent));
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (!WaitAfter(ssl_, n)) {
                return false;
            }
        }
        return true;
    }

    // A line with its line end, or nothing once the client has gone.
    std::optional<std::string> ReadLine() {
        std::string line;
        for (;;) {
            if (position_ == length_) {
                const std::size_t n = ssl_ ? ReadTls() : ReceiveWaiting(socket_, buffer_, sizeof buffer_, stop_);
                // A last line without its line end is dropped here, not returned.
                if (n == 0) return std::nullopt;
                position_ = 0;
                length_ = n;
            }
            char c = buffer_[position_++];
            line.push_back(c);
            if (c == '\n') return line;
        }
    }

    // Waits as OpenSSL asks after a call on ssl that returned result; false when it cannot go on.
    bool WaitAfter(SSL* ssl, int result) {
        // Has to follow the failed call directly, since it also looks at the thread's OpenSSL
        // error queue.
        const int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
        // The direction comes from OpenSSL, not from the caller: a TLS read may have to wait for
        // room to write, and the reverse.
        const SocketWait wait = error == SSL_ERROR_WANT_READ ? SocketWait::Readable : SocketWait::Writable;
        const WaitOutcome outcome = WaitOnSocket(socket_, wait, -1, stop_);
        return outcome != WaitOutcome::Woken && outcome != WaitOutcome::Failed;
    }

private:
    std::size_t ReadTls() {
        for (;;) {
            const int n = SSL_read(ssl_, buffer_, sizeof buffer_);
            if (n > 0) return static_cast<std::size_t>(n);
            if (!WaitAfter(ssl_, n)) return 0;
        }
    }

    NativeSocket socket_;
    SSL* ssl_;
    // Belongs to the listener, which must outlive the peer; the server's destructor joins the
    // thread before its members go.
    const WakeSignal& stop_;
    char buffer_[16384];
    // The unread bytes lie from position_ up to length_; equal values mean that the buffer is
    // empty and ReadLine has to receive more.
    std::size_t position_ = 0;
    std::size_t length_ = 0;
};

namespace {

std::string Trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Stops at a blank or a colon and ignores case: "mail FROM:<a>" gives "MAIL", and "." stays ".".
std::string VerbOf(const std::string& line) {
    std::string verb;
    for (char c : line) {
        if (c == ' ' || c == ':') break;
        verb.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return verb;
}

std::string EhloReply(const std::vector<std::string>& keywords) {
    std::string reply = keywords.empty() ? "250 scripted\r\n" : "250-scripted\r\n";
    // In SMTP a hyphen after the code announces another line and a blank marks the last. With the
    // single keyword "AUTH LOGIN" the reply is "250-scripted", then "250 AUTH LOGIN".
    for (std::size_t i = 0; i < keywords.size(); ++i)
        reply += (i + 1 < keywords.size() ? "250-" : "250 ") + keywords[i] + "\r\n";
    return reply;
}

// Takes the text between the first < and the last >, so parameters after the address are left out.
// Both "<>" and a line without brackets give an empty string.
std::string AddressOf(const std::string& line) {
    const auto open = line.find('<');
    const auto close = line.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return line.substr(open + 1, close - open - 1);
}

bool IsAcceptance(const std::string& reply) { return reply.rfind("250", 0) == 0 || reply.rfind("251", 0) == 0; }

ScriptedReply OrdinaryReply(const std::string& verb, const std::string& line) {
    if (verb == "HELO") return ScriptedReply::Line("250 scripted");
    // The prefix is 11 characters long, so a longer line carries credentials, which are accepted
    // whatever they are. Without them the next test answers with a 334 challenge.
    if (verb == "AUTH" && line.size() > 11 && line.compare(0, 11, "AUTH PLAIN ") == 0)
        return ScriptedReply::Line("235 2.7.0 Authentication successful");
    if (verb == "AUTH") return ScriptedReply::Line("334 VXNlcm5hbWU6");
    if (verb == "AUTH-USER") return ScriptedReply::Line("334 UGFzc3dvcmQ6");
    if (verb == "AUTH-PASS") return ScriptedReply::Line("235 2.7.0 Authentication successful");
    if (verb == "MAIL") return ScriptedReply::Line("250 2.1.0 Ok");
    if (verb == "RCPT") return ScriptedReply::Line("250 2.1.5 Ok");
    if (verb == "DATA") return ScriptedReply::Line("354 End data with <CR><LF>.<CR><LF>");
    if (verb == ".") return ScriptedReply::Line("250 2.0.0 Ok: queued");
    if (verb == "QUIT") return ScriptedReply::CloseAfter("221 2.0.0 Bye\r\n");
    if (verb == "STARTTLS") return ScriptedReply::Line("220 2.0.0 Ready to start TLS");
    if (verb == "RSET" || verb == "NOOP") return ScriptedReply::Line("250 2.0.0 Ok");
    return ScriptedReply::Line("502 5.5.2 Error: command not recognized");
}

}  // namespace

ScriptedSmtpServer::ScriptedSmtpServer(Script script) : script_(std::move(script)) {
    auto serverContext = [](const std::string& certFile, const std::string& keyFile) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("scripted server: cannot load the certificate");
        }
        return context;
    };
    if (!script_.certFile.empty()) tlsContext_ = serverContext(script_.certFile, script_.keyFile);
    if (!script_.laterCertFile.empty()) laterTlsContext_ = serverContext(script_.laterCertFile, script_.laterKeyFile);
    listener_ = std::make_unique<LoopbackListener>();
    port_ = listener_->Port();
    thread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
    stopping_ = true;
    listener_->Stop();
    Resume();
    thread_.join();
    SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
    SSL_CTX_free(static_cast<SSL_CTX*>(laterTlsContext_));
}

std::vector<ScriptedConnection> ScriptedSmtpServer::Connections() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can inspect it without the lock while the server goes on.
    return connections_;
}

std::vector<ScriptedTransaction> ScriptedSmtpServer::Transactions() const {
    std::lock_guard lock(mutex_);
    return transactions_;
}

bool ScriptedSmtpServer::WaitFor(const std::function<bool(const std::vector<ScriptedConnection>&)>& condition,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ held, so it must not call Connections() or Resume(). On a
    // timeout the result is the condition's last value.
    return changed_.wait_for(lock, timeout, [&] { return condition(connections_); });
}

void ScriptedSmtpServer::Resume() {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a stalled connection cannot miss the wake-up between its check and
    // its sleep. The flag is not reset: later connections do not stall either.
    resumed_ = true;
    changed_.notify_all();
}

void ScriptedSmtpServer::Record(int index, const std::function<void(ScriptedConnection&)>& change) {
    std::lock_guard lock(mutex_);
    change(connections_[static_cast<std::size_t>(index)]);
    changed_.notify_all();
}

void ScriptedSmtpServer::AcceptLoop() {
    int index = 0;
    while (!stopping_) {
        const NativeSocket socket = listener_->Accept();
        if (socket == kNoSocket) break;
        {
            std::lock_guard lock(mutex_);
            // Added before Serve runs, so that index already names an entry when Record is called.
            connections_.emplace_back();
        }
        Serve(socket, index);
        CloseSocket(socket);
        // Noted after the socket is closed, so a test that waits for ended knows the server has
        // let go of the connection.
        Record(index, [](ScriptedConnection& c) { c.ended = true; });
        ++index;
    }
}

bool ScriptedSmtpServer::Answer(Peer& peer, const ScriptedReply& reply) {
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    if (reply.drip.count() > 0) {
        for (char byte : reply.text) {
            if (!peer.Write(std::string(1, byte))) return false;
            WaitForWake(listener_->StopSignal(), static_cast<int>(reply.drip.count()));
            if (stopping_) return false;
        }
    } else if (!reply.text.empty() && !peer.Write(reply.text)) {
        return false;
    }
    if (!reply.endless.empty()) {
        while (!stopping_ && peer.Write(reply.endless)) {
        }
        return false;
    }
    if (reply.then == ScriptedReply::Then::Close) return false;
    if (reply.then == ScriptedReply::Then::Silence) {
        // Read on so the client's writes never block, but answer nothing more.
        while (peer.ReadLine()) {
        }
        return false;
    }
    return true;
}

void ScriptedSmtpServer::Serve(NativeSocket socket, int index) {
    Peer peer(socket, nullptr, listener_->StopSignal());
    auto accept = [&](SSL*& ssl) {
        ssl = SSL_new(static_cast<SSL_CTX*>(index > 0 && laterTlsContext_ ? laterTlsContext_ : tlsContext_));
        BIO* bio = ssl ? NewNoSignalSocketBio(socket) : nullptr;
        if (bio) SSL_set_bio(ssl, bio, bio);
        int result = 0;
        while (bio && (result = SSL_accept(ssl)) != 1 && peer.WaitAfter(ssl, result)) {
        }
        if (!bio || result != 1) {
            SSL_free(ssl);
            ssl = nullptr;
            Record(index, [](ScriptedConnection& c) { c.handshakeFailed = true; });
            return false;
        }
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::string serverName = name ? name : "";
        const bool resumed = SSL_session_reused(ssl) == 1;
        Record(index, [&](ScriptedConnection& c) {
            c.serverName = serverName;
            c.sessionResumed = resumed;
        });
        return true;
    };
    SSL* ssl = nullptr;
    if (tlsContext_ && !script_.startTls) {
        if (!accept(ssl)) return;
        peer.UseTls(ssl);
    }
    std::vector<std::string> transaction;  // recipients accepted since MAIL FROM
    int commandCount = 0;
    bool dataAccepted = false;  // the last DATA got its 354
    auto reply = [&](const ScriptedCommand& command) {
        std::optional<ScriptedReply> scripted;
        if (script_.onCommand) scripted = script_.onCommand(command);
        ScriptedReply answer;
        if (scripted) {
            answer = *scripted;
        } else if (command.verb == "EHLO") {
            std::vector<std::string> keywords = script_.ehloKeywords;
            if (script_.startTls && script_.offerStartTls && !peer.Secure()) keywords.push_back("STARTTLS");
            answer = {EhloReply(keywords)};
        } else if (command.verb == "STARTTLS" && (!script_.startTls || peer.Secure())) {
            answer = ScriptedReply::Line("502 5.5.1 Error: command not implemented");
        } else if (command.verb == "DATA" && transaction.empty()) {
            answer = ScriptedReply::Line("554 5.5.1 Error: no valid recipients");
        } else {
            answer = OrdinaryReply(command.verb, command.line);
        }
        if (command.verb == "DATA") dataAccepted = answer.text.rfind("354", 0) == 0;
        if (command.verb == "MAIL" || command.verb == "RSET") transaction.clear();
        if (command.verb == "RCPT" && IsAcceptance(answer.text)) transaction.push_back(AddressOf(command.line));
        if (command.verb == "." && IsAcceptance(answer.text)) {
            Record(index, [&](ScriptedConnection& c) { c.deliveredTo.push_back(transaction); });
            transaction.clear();
        }
        if (!Answer(peer, answer)) return false;
        if (command.verb == "STARTTLS" && tlsContext_ && !peer.Secure() && answer.text.rfind("220", 0) == 0) {
            const int before = commandCount;
            SSL* upgraded = nullptr;
            if (!accept(upgraded)) return false;
            peer.UseTls(upgraded);
            Record(index, [&](ScriptedConnection& c) {
                c.tlsStarted = true;
                c.commandsBeforeTls = before;
            });
        }
        return true;
    };

    std::optional<ScriptedReply> greeting;
    if (script_.onConnect) greeting = script_.onConnect(index);
    if (!Answer(peer, greeting ? *greeting : script_.greeting)) return;
    int rcptIndex = 0;
    int rcptInTransaction = 0;
    int authStep = 0;
    while (std::optional<std::string> received = peer.ReadLine()) {
        std::string line = Trimmed(*received);
        Record(index, [&](ScriptedConnection& c) { c.lines.push_back(line); });
        ++commandCount;
        ScriptedCommand command{index, 0, VerbOf(line), line, peer.Secure()};
        if (authStep == 1) command.verb = "AUTH-USER";
        if (authStep == 2) command.verb = "AUTH-PASS";
        authStep = command.verb == "AUTH" && line.find(' ', 5) == std::string::npos ? 1
                   : command.verb == "AUTH-USER"                                    ? 2
                                                                                    : 0;
        if (command.verb == "MAIL" || command.verb == "RSET") rcptInTransaction = 0;
        {
            std::lock_guard lock(mutex_);
            if (command.verb == "MAIL") transactions_.push_back({index});
            if (command.verb == "RCPT" && !transactions_.empty()) ++transactions_.back().rcpts;
            command.transaction = static_cast<int>(transactions_.size()) - 1;
        }
        if (command.verb == "RCPT") {
            command.rcptIndex = rcptIndex++;
            command.rcptInTransaction = rcptInTransaction++;
        }
        if (!reply(command)) return;
        // As a real server: the message data follows only a 354.
        if (command.verb != "DATA" || !dataAccepted) continue;

        if (command.transaction >= script_.stallBodyOnTransaction && script_.stallBodyOnTransaction >= 0) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return resumed_; });
        }
        std::string message;
        bool finished = false;
        while (std::optional<std::string> data = peer.ReadLine()) {
            if (*data == ".\r\n") {
                finished = true;
                break;
            }
            message += *data;
        }
        Record(index, [&](ScriptedConnection& c) {
            c.messages.push_back(message);
            c.finalDotSeen = c.finalDotSeen || finished;
            if (finished && !transactions_.empty()) transactions_.back().finished = true;
        });
        if (!finished || !reply({index, 0, ".", ".", peer.Secure()})) return;
    }
}

}  // namespace quillpost::test
