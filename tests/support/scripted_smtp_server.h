#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

typedef struct ssl_st SSL;

namespace quillpost::test {

class LoopbackListener;

// What the server answers to one command (or on connect).
struct ScriptedReply {
    enum class Then { Continue, Close, Silence };
    std::string text;  // sent as it stands: several lines, or a line cut short
    Then then = Then::Continue;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds drip{0};  // above 0: the text one byte at a time, this far apart
    std::string endless{};              // sent again and again after the text, until the client goes

    static ScriptedReply Line(std::string line) { return {std::move(line) + "\r\n"}; }
    static ScriptedReply Silent() { return {"", Then::Silence}; }
    static ScriptedReply CloseAfter(std::string text) { return {std::move(text), Then::Close}; }
};

// One command as the script sees it. Verbs are upper case ("HELO", "RCPT");
// the two AUTH LOGIN answers come as "AUTH-USER" and "AUTH-PASS", the end of
// the message data as ".".
struct ScriptedCommand {
    int connection = 0;  // 0 for the first connection
    int rcptIndex = 0;   // for RCPT: 0 for the first RCPT of this connection
    std::string verb;
    std::string line;           // as received, without its line end
    bool secure = false;        // received over TLS
    int rcptInTransaction = 0;  // for RCPT: 0 for the first since MAIL FROM or RSET
    // Counts MAIL FROM over every connection: 0 from the first to the second.
    int transaction = -1;
};

// One transaction as the server saw it: from a MAIL FROM to the next.
struct ScriptedTransaction {
    int connection = 0;
    int rcpts = 0;          // RCPT commands named in it
    bool finished = false;  // its message ended with the final dot
};

// What one connection saw.
struct ScriptedConnection {
    std::vector<std::string> lines;     // every command line, without line ends
    std::vector<std::string> messages;  // the DATA bytes of each transaction as sent (still dot-stuffed)
    // The recipients accepted (250 or 251) in each transaction that got its message.
    std::vector<std::vector<std::string>> deliveredTo;
    bool finalDotSeen = false;
    bool handshakeFailed = false;
    bool tlsStarted = false;      // after STARTTLS
    int commandsBeforeTls = 0;    // command lines read before STARTTLS switched to TLS
    std::string serverName;       // SNI the client sent; empty when none
    bool sessionResumed = false;  // the TLS handshake took back an earlier session
    bool ended = false;
};

// An SMTP server on 127.0.0.1 (ephemeral port) in the test process, one
// connection at a time, answering as its script says.
class ScriptedSmtpServer {
public:
    struct Script {
        ScriptedReply greeting = ScriptedReply::Line("220 scripted ESMTP");
        // The greeting of one connection, or nothing for the one above.
        std::function<std::optional<ScriptedReply>(int connection)> onConnect;
        // A reply for a command, or nothing for the ordinary answer.
        std::function<std::optional<ScriptedReply>(const ScriptedCommand&)> onCommand;
        // From this transaction on (counted as ScriptedCommand::transaction),
        // stop reading the message data until Resume().
        int stallBodyOnTransaction = -1;
        // Certificate and key files (PEM): speak TLS from the first byte, or
        // with startTls only after the STARTTLS command.
        std::string certFile;
        std::string keyFile;
        bool startTls = false;
        // From the second connection on: this certificate instead, in a TLS
        // context of its own (as another server would be), so no session of
        // the first connection is taken back.
        std::string laterCertFile;
        std::string laterKeyFile;
        bool offerStartTls = true;  // with startTls: list STARTTLS in the EHLO reply before TLS
        // The EHLO reply's lines after the first; STARTTLS is added as above.
        std::vector<std::string> ehloKeywords = {"AUTH LOGIN"};
    };

    explicit ScriptedSmtpServer(Script script);
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    int Port() const { return port_; }
    std::vector<ScriptedConnection> Connections() const;
    // Every transaction, over all connections, in order.
    std::vector<ScriptedTransaction> Transactions() const;
    // Waits until the condition holds for the connections seen so far.
    bool WaitFor(const std::function<bool(const std::vector<ScriptedConnection>&)>& condition,
                 std::chrono::milliseconds timeout) const;
    void Resume();

private:
    class Peer;
    void AcceptLoop();
    void Serve(NativeSocket socket, int index);
    bool Answer(Peer& peer, const ScriptedReply& reply);
    void Record(int index, const std::function<void(ScriptedConnection&)>& change);

    Script script_;
    std::unique_ptr<LoopbackListener> listener_;
    int port_ = 0;
    void* tlsContext_ = nullptr;
    void* laterTlsContext_ = nullptr;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ScriptedConnection> connections_;
    std::vector<ScriptedTransaction> transactions_;
    bool resumed_ = false;
    std::thread thread_;
};

}  // namespace quillpost::test
