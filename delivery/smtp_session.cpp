#include "delivery/smtp_session.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "delivery/message_data.h"
#include "delivery/sasl_mechanism.h"
#include "delivery/send_log_text.h"
#include "delivery/sent_addresses_writer.h"
#include "delivery/server_extensions.h"
#include "delivery/session_stop.h"
#include "delivery/socket_io.h"
#include "delivery/tls_transport.h"
#include "mime/base64.h"
#include "mime/recipient_parsing.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/secret_memory.h"
#include "platform/text.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Fills the chunk unless the file ends first: the bytes read, 0 at the end, -1 on a failure.
std::int64_t ReadChunk(File& file, std::vector<char>& chunk) {
    // A read may return fewer bytes than asked for, so the loop goes on until the chunk is full.
    // With a 1400-byte chunk and a 3000-byte file the calls return 1400, 1400, 200 and then 0. A
    // failure after some bytes still returns -1, so a damaged read is never taken for a short last
    // chunk.
    std::size_t filled = 0;
    while (filled < chunk.size()) {
        const std::int64_t got = file.Read(chunk.data() + filled, chunk.size() - filled);
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(filled);
}

constexpr std::size_t kFirstBatchLimit = 95;
constexpr std::size_t kSessionReplyBuffer = 4096;
constexpr std::size_t kCommandReplyBuffer = 1024;
// The body goes out in writes of 64 KiB, over TLS in writes of one full
// record (16 KiB of plain text); the file is read in pieces of the same size.
constexpr std::size_t kPlainBodyChunk = 64 * 1024;
constexpr std::size_t kSecureBodyChunk = 16 * 1024;
// A reply line may hold 512 bytes with its line end; four times that is
// what a lenient server still sends. Beyond it, or beyond so many lines, the
// reply is not a reply but a flood.
constexpr std::size_t kMaxReplyLine = 2048;
constexpr std::size_t kMaxReplyLines = 100;
constexpr std::string_view kPasswordMask = "********\r\n";
constexpr std::string_view kPlainMask = "AUTH PLAIN ********\r\n";

// The prefix, the secret in base64 and CR LF, built so that no copy of the
// secret is left behind in freed memory.
std::string SecretCommand(std::string_view prefix, std::string_view secret) {
    std::string encoded = Base64Encode(secret);
    std::string command;
    command.reserve(prefix.size() + encoded.size() + 2);
    command.append(prefix).append(encoded).append("\r\n");
    WipeSecret(encoded);
    return command;
}

int LeadingNumber(std::string_view line) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return -1;
    int code = 0;
    for (char c : line) {
        // Stopping once the value exceeds 100000 keeps the multiplication far from int overflow:
        // "2500000000" ends as 250000, which matches no expected code, while "250 OK" stops at the
        // space with 250.
        if (c < '0' || c > '9' || code > 100'000) break;
        code = code * 10 + (c - '0');
    }
    return code;
}

// The enhanced status code (RFC 3463) after the reply code: "550 5.1.1 ..." gives {5, 1, 1}.
struct EnhancedStatus {
    int kind = 0;
    int subject = 0;
    int detail = 0;
};

std::optional<EnhancedStatus> EnhancedStatusOf(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    std::string_view rest = line.substr(4);
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
            parts[part] = parts[part] * 10 + (rest[digits] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        rest.remove_prefix(digits);
        if (part < 2) {
            if (rest.empty() || rest.front() != '.') return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    if (!rest.empty() && rest.front() != ' ') return std::nullopt;
    if (parts[0] < 2 || parts[0] > 5) return std::nullopt;
    return EnhancedStatus{parts[0], parts[1], parts[2]};
}

// A name fit for EHLO: a dotted domain of letters, digits and hyphens, not the loopback's own.
bool IsFullyQualified(const std::string& name) {
    if (name.find('.') == std::string::npos || name.size() > 253) return false;
    if (name.rfind("localhost", 0) == 0 || name.ends_with(".localdomain")) return false;
    std::size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed || ++label > 63) return false;
    }
    return label > 0;
}

// One reply: its code (-1 when it has none) and its lines, each whole.
struct Reply {
    int code = -1;
    std::vector<std::string> lines;
};

bool IsAcceptance(int code) { return code == 250 || code == 251; }
bool IsTemporary(int code) { return code >= 400 && code < 500; }

class SmtpSession {
public:
    SmtpSession(SendJob& job, std::stop_token token, ConnectionSecurity security)
        : job_(job), stop_(token), security_(security), timing_(job.timing) {
        if (job_.messages) batchLimit_ = 1;
    }
    // The password is needed again for every batch's login, and not after the last.
    ~SmtpSession() { WipeSecret(job_.authPass); }
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    void Run() {
        if (!job_.notifyReceiver) return;  // nobody to tell: nothing to do
        PostLogLine(LogSide::Program, "Initiating...");
        if (!JobComplete()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
            failure_ = "The send settings are incomplete (server, sender, recipients, account name or message).";
        } else {
            if (!job_.messages) messageSize_ = FileSizeOf(job_.messageFilePath);
            SendBatches();
            if (open_) {
                Quit(*open_);
                open_.reset();
            }
        }
        summary_.total = job_.recipientList.size();
        const std::size_t settled =
            summary_.delivered + summary_.refused.size() + summary_.skippedInvalid.size() + summary_.unusable.size();
        summary_.notAttempted = summary_.total > settled ? summary_.total - settled : 0;
        summary_.failure = failure_;
        stop_.IfRunning([&] { job_.notifyReceiver->Finished(summary_); });
    }

    ConnectionTestReport RunConnectionTest() {
        collectLog_ = true;
        PostLogLine(LogSide::Program, "Initiating...");
        ConnectionTestReport result;
        if (job_.smtpServer.empty()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
            result.verdict = Failure<>{"The settings are incomplete: the server name is empty."};
        } else if (job_.srvReqAuth && job_.authName.empty()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
            result.verdict = Failure<>{"The settings are incomplete: the account name is empty."};
        } else {
            LearnHostName();
            std::unique_ptr<Transport> transport = Connect();
            if (transport && Greet(transport)) {
                SendCommand(*transport, "QUIT\r\n", 221, timing_.replyTimeout);
                result.verdict = std::string(
                    job_.srvReqAuth ? "Test passed: the server accepts this login."
                                    : "Test passed: the server accepts the connection (no login was tried).");
            } else {
                result.verdict = Failure<>{attempt_.text.empty() ? "Test failed." : attempt_.text};
            }
        }
        if (stop_.Requested()) return {};
        result.log = std::move(log_);
        return result;
    }

private:
    // How one connection ended.
    // Again: the transaction is sent anew at once on a new connection.
    enum class BatchEnd { Delivered, Restart, Again, NothingAccepted, Failed };
    enum class RecipientPhase { Accepted, Restart, Reconnect, Failed };
    // What one reply to RCPT TO means for the transaction.
    enum class RcptVerdict { Accepted, Refused, TooMany, LimitGuess, Closing };

    bool JobComplete() const {
        return !job_.recipientList.empty() && !job_.smtpServer.empty() && !job_.senderAddress.empty() &&
               !IsUnsendableAddress(job_.senderAddress) && (!job_.srvReqAuth || !job_.authName.empty()) &&
               (!job_.messageFilePath.empty() || job_.messages);
    }

    bool Secure() const { return security_ != ConnectionSecurity::None; }

    void PostLogLine(LogSide side, std::string_view text) {
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
        stop_.IfRunning([&] {
            if (collectLog_) log_.push_back(FormatLogLine(side, text));
            if (job_.notifyReceiver) job_.notifyReceiver->LogLine(side, std::string(text));
        });
    }
    void PostNote(std::string_view text) { PostLogLine(LogSide::Note, text); }

    // The first failure of this connection, whether a later try may go better,
    // and its text; later failures do not replace it.
    bool Failed(std::string text, bool temporary) {
        if (attempt_.text.empty()) {
            attempt_.text = std::move(text);
            attempt_.temporary = temporary;
        }
        return false;
    }
    // A step that got no reply, or the wrong one: temporary for a 4xx (421
    // included) and for a lost or silent connection.
    bool StepFailed(const std::string& step) {
        if (lastReply_.lines.empty()) return Failed(step + " failed: " + readFailure_, readFailureTemporary_);
        return Failed(step + " failed: " + lastReply_.lines.back(), IsTemporary(lastReply_.code));
    }

    // Notes why a read or a send did not complete and keeps the words for a verdict.
    void NoteIoFailure(IoStatus status, Transport& transport, bool sending) {
        lastReply_ = {};
        readFailureTemporary_ = true;
        switch (status) {
            case IoStatus::TimedOut:
                PostNote("Time out.");
                readFailure_ = sending ? "the server took nothing more within the time-out"
                                       : "no reply from the server within " + WaitText(currentWait_) + " (time out)";
                return;
            case IoStatus::Closed:
                PostNote("The server closed the connection.");
                readFailure_ = "the server closed the connection";
                connectionUsable_ = false;
                return;
            case IoStatus::Stopped: readFailure_ = "stopped"; return;
            case IoStatus::Ok:
            case IoStatus::Failed: break;
        }
        connectionUsable_ = false;
        auto* tls = dynamic_cast<TlsTransport*>(&transport);
        if (tls && !tls->FailureReason().empty()) {
            PostNote("TLS handshake failed: " + tls->FailureReason() + ".");
            readFailure_ = "TLS failed: " + tls->FailureReason();
            readFailureTemporary_ = false;
            return;
        }
        PostNote(sending ? "The connection was lost while sending." : "The connection was lost.");
        readFailure_ = "the connection was lost";
    }

    // Reads one whole reply, reporting each line; nothing when a read failed
    // or the reply went beyond its limits. The timeout bounds the whole reply.
    std::optional<Reply> ReadReply(Transport& transport, std::size_t bufferSize, milliseconds timeout) {
        lastReply_ = {};
        currentWait_ = timeout;
        const auto deadline = Clock::now() + timeout;
        Reply reply;
        for (;;) {
            // A line longer than the buffer is shown in pieces but judged as one line.
            ReceivedLine piece;
            std::string whole;
            do {
                const IoStatus status = ReceiveLine(transport, bufferSize, deadline, piece);
                if (status != IoStatus::Ok) {
                    NoteIoFailure(status, transport, false);
                    return std::nullopt;
                }
                PostLogLine(LogSide::Server, piece.text);
                whole += piece.text;
                if (whole.size() > kMaxReplyLine)
                    return ReplyTooLarge("a reply line longer than " + std::to_string(kMaxReplyLine) + " bytes");
            } while (!piece.complete);
            reply.lines.push_back(std::move(whole));
            const std::string& line = reply.lines.back();
            if (line.size() >= 4 && line[3] == '-') {
                if (reply.lines.size() >= kMaxReplyLines)
                    return ReplyTooLarge("a reply of more than " + std::to_string(kMaxReplyLines) + " lines");
                continue;
            }
            reply.code = LeadingNumber(line);
            lastReply_ = reply;
            return reply;
        }
    }

    std::optional<Reply> ReplyTooLarge(const std::string& what) {
        PostNote("The server sent " + what + ": the session stops.");
        lastReply_ = {};
        readFailure_ = "the server sent " + what;
        readFailureTemporary_ = false;
        connectionUsable_ = false;
        return std::nullopt;
    }

    // Sends bytes, noting why when they did not all go out.
    bool SendBytes(Transport& transport, std::string_view bytes) {
        currentWait_ = timing_.replyTimeout;
        const IoStatus status = transport.Send(bytes, timing_.replyTimeout);
        if (status == IoStatus::Ok) return true;
        NoteIoFailure(status, transport, true);
        return false;
    }

    // Sends a command and reads its reply; nothing when either failed.
    std::optional<Reply> Command(Transport& transport, std::string_view command, milliseconds timeout,
                                 std::string_view shown = {}) {
        PostLogLine(LogSide::Program, shown.empty() ? command : shown);
        if (!SendBytes(transport, command)) return std::nullopt;
        return ReadReply(transport, kCommandReplyBuffer, timeout);
    }

    bool SendCommand(Transport& transport, std::string_view command, int expected, milliseconds timeout,
                     std::string_view shown = {}) {
        std::optional<Reply> reply = Command(transport, command, timeout, shown);
        return reply && reply->code == expected;
    }

    // The name EHLO gives: the host's full name when it has one.
    void LearnHostName() {
        std::optional<std::string> name = CanonicalHostName();
        if (name && IsFullyQualified(*name)) hostName_ = *name;
    }

    std::unique_ptr<Transport> Connect() {
        if (Secure()) {
            // Set up before connecting, so that a missing CA file stops the send before any connection.
            // One context for every connection of the send: the trust store is read once.
            if (!tlsContext_) tlsContext_ = TlsClientContext::Create(job_.smtpServer, job_.extraCaFile);
            if (tlsContext_) tls_ = TlsTransport::Create(*tlsContext_, stop_);
            if (!tls_) {
                PostLogLine(LogSide::Program, "Socket error.");
                Failed("TLS failed: the secure connection could not be set up (is the CA file readable?).", false);
                return nullptr;
            }
        }
        const std::string address = job_.smtpServer + ":" + std::to_string(job_.smtpPort);
        PostLogLine(LogSide::Program, "Connecting to " + address + "...");
        Result<Socket, ConnectFailure> connection =
            ConnectTcp(job_.smtpServer, job_.smtpPort, timing_.connectTimeout, stop_, job_.resolveHost);
        if (!connection) {
            const ConnectFailure failure = connection.error().cause;
            if (failure == ConnectFailure::Stopped) return nullptr;
            PostLogLine(LogSide::Program, "Failure");
            const std::string& reason = connection.error().text;
            PostNote("Could not connect: " + reason + ".");
            // Once this server took a connection, a refused or silent one is a passing state.
            const bool passing =
                connectedBefore_ && (failure == ConnectFailure::Refused || failure == ConnectFailure::TimedOut ||
                                     failure == ConnectFailure::Failed || failure == ConnectFailure::LookupFailed);
            Failed("Connection failed: could not connect to " + address + " (" + reason + ").", passing);
            return nullptr;
        }
        connectedBefore_ = true;
        PostLogLine(LogSide::Program, "OK");
        helloName_ = hostName_;
        if (helloName_.empty()) {
            const std::string local = LocalAddressOf(connection->Fd());
            helloName_ = "[" + (local.empty() ? std::string("127.0.0.1") : local) + "]";
        }
        if (security_ != ConnectionSecurity::Tls)
            return std::make_unique<PlainTransport>(std::move(*connection), stop_);
        if (!tls_->Attach(std::move(*connection))) {
            PostLogLine(LogSide::Program, "Socket error.");
            Failed("TLS failed: the secure connection could not be set up.", false);
            return nullptr;
        }
        return std::move(tls_);
    }

    // EHLO, and what the reply offers; HELO only when the server does not know EHLO.
    bool Hello(Transport& transport) {
        extensions_ = {};
        std::optional<Reply> reply = Command(transport, "EHLO " + helloName_ + "\r\n", timing_.replyTimeout);
        if (reply && reply->code == 250) {
            extensions_ = ParseEhloReply(reply->lines);
            return true;
        }
        if (!reply || (reply->code != 500 && reply->code != 502)) return StepFailed("EHLO");
        if (!SendCommand(transport, "HELO " + helloName_ + "\r\n", 250, timing_.replyTimeout))
            return StepFailed("HELO");
        return true;
    }

    // Everything before MAIL FROM: the greeting, the hello, STARTTLS and the login.
    bool Greet(std::unique_ptr<Transport>& transport) {
        const auto wait = timing_.replyTimeout;
        extensions_ = {};
        std::optional<Reply> greeting = ReadReply(*transport, kSessionReplyBuffer, wait);
        if (!greeting || greeting->code != 220) {
            auto* tls = dynamic_cast<TlsTransport*>(transport.get());
            if (tls && !tls->FailureReason().empty())
                return Failed("TLS failed: " + tls->FailureReason() + ".",
                              !tls->CertificateRejected() && readFailureTemporary_);
            return StepFailed("Greeting");
        }
        if (!Hello(*transport)) return false;
        if (security_ == ConnectionSecurity::StartTls) {
            if (!extensions_.startTls) {
                PostNote("The server does not offer STARTTLS: stopped before the login.");
                SendCommand(*transport, "QUIT\r\n", 221, wait);
                return Failed("STARTTLS failed: the server does not offer STARTTLS.", false);
            }
            if (!SendCommand(*transport, "STARTTLS\r\n", 220, wait)) return StepFailed("STARTTLS");
            if (!SwitchToTls(transport)) return false;
            if (!Hello(*transport)) return false;
        }
        if (job_.srvReqAuth) return Authenticate(*transport);
        return true;
    }

    bool SwitchToTls(std::unique_ptr<Transport>& transport) {
        std::size_t dropped = 0;
        Socket socket = static_cast<PlainTransport&>(*transport).ReleaseForTls(dropped);
        transport.reset();
        if (dropped > 0) PostNote(std::to_string(dropped) + " bytes received before the TLS handshake were discarded.");
        if (!tls_->Attach(std::move(socket))) {
            PostLogLine(LogSide::Program, "Socket error.");
            return Failed("TLS failed: the secure connection could not be set up.", false);
        }
        const IoStatus shaken = tls_->Handshake(timing_.replyTimeout);
        if (shaken != IoStatus::Ok) {
            if (shaken == IoStatus::Stopped) return false;
            PostNote("TLS handshake failed: " + tls_->FailureReason() + ".");
            return Failed("TLS failed: " + tls_->FailureReason() + ".",
                          !tls_->CertificateRejected() && shaken == IoStatus::TimedOut);
        }
        PostLogLine(LogSide::Program, "TLS started (" + tls_->Agreed() + ").");
        transport = std::move(tls_);
        return true;
    }

    bool Authenticate(Transport& transport) {
        const auto wait = timing_.replyTimeout;
        if (job_.accessToken) return AuthenticateWithToken(transport);
        bool accepted = false;
        // PLAIN with its initial response is one round trip where LOGIN takes three; over TLS it
        // shows the password no more than LOGIN does, so it is used wherever it is offered there.
        if (extensions_.PrefersPlain() || (extensions_.authPlain && Secure())) {
            std::string credentials;
            credentials.reserve(job_.authName.size() + job_.authPass.size() + 2);
            credentials += '\0';
            credentials += job_.authName;
            credentials += '\0';
            credentials += job_.authPass;
            std::string command = SecretCommand("AUTH PLAIN ", credentials);
            WipeSecret(credentials);
            accepted = SendCommand(transport, command, 235, wait, kPlainMask);
            WipeSecret(command);
        } else if (SendCommand(transport, "AUTH LOGIN\r\n", 334, wait) &&
                   SendCommand(transport, Base64Encode(job_.authName) + "\r\n", 334, wait)) {
            std::string command = SecretCommand("", job_.authPass);
            accepted = SendCommand(transport, command, 235, wait, kPasswordMask);
            WipeSecret(command);
        }
        return accepted || StepFailed("Login");
    }

    bool AuthenticateWithToken(Transport& transport) {
        TokenLogin login(extensions_, Secure(), job_.authName, job_.smtpServer, job_.smtpPort, *job_.accessToken);
        bool temporary = false;  // only a lost, silent or 4xx answer may go better on a later try
        for (TokenLogin::Step step = login.Start(stop_.Token());;) {
            if (step.kind == TokenLogin::Step::Kind::Accepted) return true;
            if (step.kind == TokenLogin::Step::Kind::Failed) {
                PostNote(step.verdict);
                return Failed(step.verdict, temporary);
            }
            std::optional<Reply> reply = Command(transport, step.command, timing_.replyTimeout, step.shown);
            WipeSecret(step.command);
            temporary = !reply || IsTemporary(reply->code);
            step = login.Next(reply ? reply->code : -1, reply ? reply->lines.back() : readFailure_, stop_.Token());
        }
    }

    // Leaves out an address that is never named; true when it was.
    bool SkipAddress(const std::string& address, bool& recordIt) {
        recordIt = false;
        if (IsUnsendableAddress(address)) {
            // Never named to the server and never recorded, whatever the option says.
            PostNote("Invalid email address \"" + EscapeControlCharacters(address) + "\", skipped");
            return true;
        }
        if (job_.skipInvalidEmails && !IsValidAddress(address)) {
            recordIt = true;
            PostNote("Invalid email address \"" + address + "\", skipped");
            return true;
        }
        return false;
    }

    // A skipped address counts with the transaction that passed it.
    void NoteSkipped(const std::string& address, bool recordIt) {
        if (recordIt) {
            recorded_.push_back(address);
            batchSkipped_.push_back(address);
        } else {
            batchUnusable_.push_back(address);
        }
    }

    void ClearBatch() {
        recorded_.clear();
        batchAccepted_.clear();
        batchSkipped_.clear();
        batchUnusable_.clear();
        batchRefused_.clear();
        accepted_ = 0;
        named_ = 0;
    }

    // What the transaction left out, counted in the summary once it is settled.
    void CommitLeftOut() {
        for (RefusedRecipient& refused : batchRefused_) summary_.refused.push_back(std::move(refused));
        summary_.skippedInvalid.insert(summary_.skippedInvalid.end(), batchSkipped_.begin(), batchSkipped_.end());
        summary_.unusable.insert(summary_.unusable.end(), batchUnusable_.begin(), batchUnusable_.end());
        batchRefused_.clear();
        batchSkipped_.clear();
        batchUnusable_.clear();
    }

    RcptVerdict Judge(const Reply& reply) const {
        if (IsAcceptance(reply.code)) return RcptVerdict::Accepted;
        if (reply.code == 421) return RcptVerdict::Closing;
        const std::optional<EnhancedStatus> status =
            reply.lines.empty() ? std::nullopt : EnhancedStatusOf(reply.lines.back());
        // Too many recipients for this transaction: the rest go in a later one.
        if (reply.code == 452 || (status && status->subject == 5 && status->detail == 3)) return RcptVerdict::TooMany;
        // The address itself (x.1.x) or a policy for it (x.7.x): refused for good.
        if (status && (status->subject == 1 || status->subject == 7)) return RcptVerdict::Refused;
        // A bare 5xx after more than ten acceptances is taken for an unstated limit.
        if (!status && reply.code >= 500 && reply.code < 600 && accepted_ > 10) return RcptVerdict::LimitGuess;
        return RcptVerdict::Refused;
    }

    // Acts on the reply to the recipient at index; nothing while the phase goes on.
    std::optional<RecipientPhase> Settle(std::size_t index, const Reply& reply) {
        const std::string& address = job_.recipientList[index];
        switch (Judge(reply)) {
            case RcptVerdict::Accepted:
                ++accepted_;
                acceptedIndex_ = index;
                recorded_.push_back(address);
                batchAccepted_.push_back(address);
                return std::nullopt;
            case RcptVerdict::Refused:
                batchRefused_.push_back({address, reply.lines.empty() ? std::string() : reply.lines.back()});
                return std::nullopt;
            case RcptVerdict::Closing:
                connectionUsable_ = false;
                Failed("RCPT TO failed: " + reply.lines.back(), true);
                return RecipientPhase::Failed;
            case RcptVerdict::TooMany:
                if (accepted_ == 0) {
                    Failed("RCPT TO failed: " + reply.lines.back(), true);
                    return RecipientPhase::Failed;
                }
                batchLimit_ = std::min(batchLimit_, accepted_);
                cursor_ = index;  // opens the next transaction
                return RecipientPhase::Accepted;
            case RcptVerdict::LimitGuess:
                if (batchNumber_ > 0) {
                    cursor_ = index;  // opens the next transaction; refused only if refused there too
                    return RecipientPhase::Accepted;
                }
                // The server's own limit in the first transaction: start again below it.
                batchLimit_ = accepted_ - 3;
                cursor_ = batchStart_;
                return RecipientPhase::Restart;
        }
        return std::nullopt;
    }

    RecipientPhase NameOneByOne(Transport& transport) {
        const auto& list = job_.recipientList;
        while (cursor_ < list.size() && accepted_ < batchLimit_) {
            if (stop_.Requested()) return RecipientPhase::Failed;
            const std::size_t index = cursor_++;
            const std::string& address = list[index];
            bool recordIt = false;
            if (SkipAddress(address, recordIt)) {
                NoteSkipped(address, recordIt);
                continue;
            }
            ++named_;
            const std::string command = "RCPT TO: <" + address + ">\r\n";
            PostLogLine(LogSide::Program, command);
            std::optional<Reply> reply;
            if (SendBytes(transport, command)) reply = ReadReply(transport, kSessionReplyBuffer, timing_.replyTimeout);
            if (!reply) {
                StepFailed("RCPT TO");
                return RecipientPhase::Failed;
            }
            if (std::optional<RecipientPhase> end = Settle(index, *reply)) return *end;
        }
        return RecipientPhase::Accepted;
    }

    // With PIPELINING: MAIL FROM and the RCPT TO commands go out together and
    // their replies are read in order, then judged as one by one. When a reply
    // ends a later batch's phase while the server accepted recipients named
    // after it, the transaction is reset and named again one by one, so that
    // it holds exactly the recipients it would hold without pipelining.
    //
    // DATA ends each group (RFC 2920). A 354 to it is taken when the group
    // completed the transaction; a refusal while nothing was accepted yet only
    // says so. A 354 that came too early (recipients still to be named, or
    // named again) can only be withdrawn by closing the connection: the
    // transaction is then sent again on a new one, with DATA after the replies
    // as before.
    RecipientPhase NamePipelined(Transport& transport, const std::string& mailFrom, bool mailSent) {
        struct Entry {
            std::size_t index;
            bool named;     // false: skipped
            bool recordIt;  // a skipped address that is recorded when reached
        };
        const auto& list = job_.recipientList;
        const auto wait = timing_.replyTimeout;
        std::string mailPending = mailSent ? std::string() : mailFrom;
        for (;;) {
            if (stop_.Requested()) return RecipientPhase::Failed;
            std::vector<Entry> group;
            std::string commands = mailPending;
            if (!mailPending.empty()) PostLogLine(LogSide::Program, mailPending);
            std::size_t named = 0;
            while (cursor_ < list.size() && named < batchLimit_ - accepted_) {
                const std::size_t index = cursor_++;
                bool recordIt = false;
                if (SkipAddress(list[index], recordIt)) {
                    group.push_back({index, false, recordIt});
                    continue;
                }
                const std::string command = "RCPT TO: <" + list[index] + ">\r\n";
                PostLogLine(LogSide::Program, command);
                commands += command;
                group.push_back({index, true, false});
                ++named;
            }
            named_ += named;
            const bool dataSent = dataInGroup_ && named > 0;
            if (dataSent) {
                PostLogLine(LogSide::Program, "DATA\r\n");
                commands += "DATA\r\n";
            }
            if (!commands.empty() && !SendBytes(transport, commands)) {
                StepFailed(mailPending.empty() ? "RCPT TO" : "MAIL FROM");
                return RecipientPhase::Failed;
            }
            if (!mailPending.empty()) {
                std::optional<Reply> reply = ReadReply(transport, kCommandReplyBuffer, wait);
                if (!reply || reply->code != 250) {
                    StepFailed("MAIL FROM");
                    return RecipientPhase::Failed;
                }
                mailPending.clear();
            }
            std::vector<Reply> replies;
            bool closing = false;
            for (std::size_t i = 0; i < named; ++i) {
                std::optional<Reply> reply = ReadReply(transport, kSessionReplyBuffer, wait);
                if (!reply) {
                    StepFailed("RCPT TO");
                    return RecipientPhase::Failed;
                }
                replies.push_back(std::move(*reply));
                closing = replies.back().code == 421;
                if (closing) break;  // nothing more comes
            }
            std::optional<Reply> dataReply;
            if (dataSent && !closing) {
                dataReply = ReadReply(transport, kCommandReplyBuffer, wait);
                if (!dataReply) {
                    StepFailed("DATA");
                    return RecipientPhase::Failed;
                }
            }
            std::size_t next = 0;
            std::optional<RecipientPhase> end;
            bool nameAgain = false;
            for (const Entry& entry : group) {
                if (!entry.named) {
                    NoteSkipped(list[entry.index], entry.recordIt);
                    continue;
                }
                if (next == replies.size()) break;
                const Reply& reply = replies[next++];
                end = Settle(entry.index, reply);
                if (!end) continue;
                for (std::size_t i = next; i < replies.size(); ++i)
                    nameAgain = nameAgain || IsAcceptance(replies[i].code);
                nameAgain = nameAgain && *end == RecipientPhase::Accepted;
                break;
            }
            const bool complete = end ? *end == RecipientPhase::Accepted && !nameAgain
                                      : named == 0 || accepted_ >= batchLimit_ || cursor_ >= list.size();
            if (dataReply && dataReply->code == 354) {
                if (complete && accepted_ > 0) {
                    dataAccepted_ = true;
                    return RecipientPhase::Accepted;
                }
                connectionUsable_ = false;  // no QUIT: it would be taken for the message
                dataInGroup_ = false;
                if (end && *end != RecipientPhase::Accepted) return *end;
                PostNote(
                    "The server took DATA before the transaction was complete: this connection is closed "
                    "and the message is sent again on a new one.");
                return RecipientPhase::Reconnect;
            }
            if (dataReply && complete && accepted_ > 0) {
                StepFailed("DATA");
                return RecipientPhase::Failed;
            }
            if (end) return nameAgain ? NameAgainOneByOne(transport, mailFrom) : *end;
            if (complete) return RecipientPhase::Accepted;
        }
    }

    RecipientPhase NameAgainOneByOne(Transport& transport, const std::string& mailFrom) {
        PostNote("Recipients after a refused one were accepted: naming them again one by one.");
        const auto wait = timing_.replyTimeout;
        if (!SendCommand(transport, "RSET\r\n", 250, wait)) {
            StepFailed("RSET");
            return RecipientPhase::Failed;
        }
        if (!SendCommand(transport, mailFrom, 250, wait)) {
            StepFailed("MAIL FROM");
            return RecipientPhase::Failed;
        }
        ClearBatch();
        cursor_ = batchStart_;
        return NameOneByOne(transport);
    }

    // The accepted recipient's own message through the dot-stuffing filter.
    std::optional<std::string> SendPersonalBody(Transport& transport) {
        PostLogLine(LogSide::Program, "Sending message body...");
        job_.messages->MessageFor(acceptedIndex_, personalMessage_);
        const std::size_t chunkSize = Secure() ? kSecureBodyChunk : kPlainBodyChunk;
        MessageData data(chunkSize);
        std::string ready;
        for (std::size_t at = 0; at < personalMessage_.size(); at += chunkSize) {
            ready.clear();
            data.Feed(std::string_view(personalMessage_).substr(at, chunkSize), ready);
            if (!ready.empty() && !SendBytes(transport, ready)) {
                StepFailed("Sending the message");
                return std::nullopt;
            }
        }
        return data.Finish();
    }

    // Streams the file through the dot-stuffing filter; the last piece with the end of data, or nothing on failure.
    std::optional<std::string> SendBody(Transport& transport) {
        if (job_.messages) return SendPersonalBody(transport);
        PostLogLine(LogSide::Program, "Sending message body...");
        File file = File::Open(job_.messageFilePath, FileAccess::Read);
        if (!file.IsOpen()) {
            PostLogLine(LogSide::Program, "Failed to open file " + job_.messageFilePath + ".");
            Failed("The message file " + job_.messageFilePath + " could not be opened.", false);
            return std::nullopt;
        }
        const std::size_t chunkSize = Secure() ? kSecureBodyChunk : kPlainBodyChunk;
        std::vector<char> chunk(chunkSize);
        std::string ready;
        MessageData data(chunkSize);
        std::int64_t read = 0;
        while ((read = ReadChunk(file, chunk)) > 0) {
            ready.clear();
            data.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(read)), ready);
            if (!ready.empty() && !SendBytes(transport, ready)) {
                StepFailed("Sending the message");
                return std::nullopt;
            }
        }
        if (read < 0) {
            // Never end a message that was cut short with the final dot.
            PostLogLine(LogSide::Program, "Failed to read file " + job_.messageFilePath + ".");
            Failed("The message file " + job_.messageFilePath + " could not be read.", false);
            return std::nullopt;
        }
        return data.Finish();
    }

    // The server's SIZE limit, checked before MAIL FROM; true when the message fits.
    bool FitsSizeLimit(Transport& transport) {
        if (!extensions_.sizeLimit || !messageSize_ || *messageSize_ <= *extensions_.sizeLimit) return true;
        const std::string text = "The message is " + std::to_string(*messageSize_) + " bytes, larger than the " +
                                 std::to_string(*extensions_.sizeLimit) + " bytes the server accepts: not sent.";
        PostNote(text);
        SendCommand(transport, "QUIT\r\n", 221, timing_.replyTimeout);
        return Failed(text, false);
    }

    void Quit(Transport& transport) {
        if (connectionUsable_ && !stop_.Requested()) SendCommand(transport, "QUIT\r\n", 221, timing_.replyTimeout);
    }

    // The delivered transaction's addresses, recorded before anything else
    // may happen: a stop that comes now must not make a rerun send them again.
    void RecordDelivered() {
        summary_.delivered += accepted_;
        ++summary_.messages;
        CommitLeftOut();
        if (job_.sentFilePath.empty()) return;
        if (AppendSentAddresses(job_.sentFilePath, recorded_)) return;
        sentFileFailed_ = true;
        const std::string text = "The delivered addresses could not be recorded in " + job_.sentFilePath +
                                 ": the send stopped, so that a later send does not repeat them.";
        PostNote(text);
        failure_ = text;
    }

    // The next transaction on the last one's connection: RSET and MAIL FROM
    // (together where the server pipelines). False when the server closed the
    // connection or refused either; the transaction then gets a new one.
    bool ReuseConnection(Transport& transport, const std::string& mailFrom) {
        const auto wait = timing_.replyTimeout;
        bool reused = false;
        if (extensions_.pipelining) {
            PostLogLine(LogSide::Program, "RSET\r\n");
            PostLogLine(LogSide::Program, mailFrom);
            if (SendBytes(transport, "RSET\r\n" + mailFrom)) {
                std::optional<Reply> reset = ReadReply(transport, kCommandReplyBuffer, wait);
                std::optional<Reply> mail = reset ? ReadReply(transport, kCommandReplyBuffer, wait) : std::nullopt;
                reused = reset && reset->code == 250 && mail && mail->code == 250;
            }
        } else {
            reused = SendCommand(transport, "RSET\r\n", 250, wait) && SendCommand(transport, mailFrom, 250, wait);
        }
        if (reused) return true;
        PostNote("The server took no further message on this connection: a new connection.");
        if (lastReply_.code == 421) connectionUsable_ = false;
        Quit(transport);
        return false;
    }

    // One transaction, on the connection the last one left open or on a new
    // one. On return the transport is closed, or kept in open_ for the next.
    BatchEnd RunBatch() {
        transactionStart_ = Clock::now();
        attempt_ = {};
        batchStart_ = cursor_;
        dataAccepted_ = false;
        ReportProgress(SendProgress::Phase::Connecting);
        const std::string mailFrom = "MAIL FROM: <" + job_.senderAddress + ">\r\n";
        std::unique_ptr<Transport> transport = std::move(open_);
        const bool mailSent = transport && ReuseConnection(*transport, mailFrom);
        if (!mailSent) {
            transport.reset();
            attempt_ = {};
            connectionUsable_ = true;
            transport = Connect();
            if (!transport || !Greet(transport) || !FitsSizeLimit(*transport)) return BatchEnd::Failed;
        }
        ClearBatch();
        RecipientPhase phase = RecipientPhase::Failed;
        if (extensions_.pipelining) {
            phase = NamePipelined(*transport, mailFrom, mailSent);
        } else if (!mailSent && !SendCommand(*transport, mailFrom, 250, timing_.replyTimeout)) {
            StepFailed("MAIL FROM");
        } else {
            phase = NameOneByOne(*transport);
        }
        if (phase == RecipientPhase::Failed) return BatchEnd::Failed;
        if (phase == RecipientPhase::Reconnect) {
            cursor_ = batchStart_;
            return BatchEnd::Again;
        }
        if (phase == RecipientPhase::Restart) {
            PostNote("The server refused a recipient after " + std::to_string(batchLimit_ + 3) +
                     " were accepted: starting again with at most " + std::to_string(batchLimit_) +
                     " recipients per message.");
            Quit(*transport);
            return BatchEnd::Restart;
        }
        if (accepted_ == 0) {
            // The phase ran to the end of the list without an acceptance.
            if (named_ == 0) {
                PostNote("No recipient left to send to: the rest of the list was skipped.");
                if (summary_.delivered == 0) {
                    failure_ = "No recipient was sent the message: every address was skipped as invalid.";
                } else if (!job_.sentFilePath.empty() && !AppendSentAddresses(job_.sentFilePath, recorded_)) {
                    failure_ = "The skipped addresses could not be recorded in " + job_.sentFilePath + ".";
                }
            } else {
                PostNote(RelayRefused() ? "SMTP Server doesn't relay emails."
                                        : "The server accepted none of the recipients of this message.");
            }
            CommitLeftOut();
            Quit(*transport);
            return BatchEnd::NothingAccepted;
        }
        if (!dataAccepted_ && !SendCommand(*transport, "DATA\r\n", 354, timing_.replyTimeout)) {
            StepFailed("DATA");
            return BatchEnd::Failed;
        }
        std::optional<std::string> dataEnd = SendBody(*transport);
        if (!dataEnd) return BatchEnd::Failed;
        PostLogLine(LogSide::Program, "Done");
        std::optional<Reply> delivered = Command(*transport, *dataEnd, timing_.finalReplyTimeout, ".\r\n");
        if (!delivered || delivered->code != 250) {
            if (!delivered) StepFailed("Sending the message");
            if (delivered)
                Failed("The server did not accept the message: " + delivered->lines.back(),
                       IsTemporary(delivered->code));
            if (delivered && !IsTemporary(delivered->code)) {
                // Refused for good: the transaction's recipients did not get it.
                for (const std::string& address : batchAccepted_)
                    batchRefused_.push_back({address, delivered->lines.back()});
                accepted_ = 0;
            }
            return BatchEnd::Failed;
        }
        RecordDelivered();
        ReportProgress(SendProgress::Phase::Sending);
        // More to send: the connection stays open, through the pause, for the next transaction.
        if (cursor_ < job_.recipientList.size() && connectionUsable_ && !sentFileFailed_ && !stop_.Requested())
            open_ = std::move(transport);
        else Quit(*transport);
        return BatchEnd::Delivered;
    }

    // Every refusal of the transaction says relaying is denied (x.7.1) or names relaying.
    bool RelayRefused() const {
        if (batchRefused_.empty()) return false;
        for (const RefusedRecipient& refused : batchRefused_) {
            const std::optional<EnhancedStatus> status = EnhancedStatusOf(refused.reply);
            const bool relay = (status && status->subject == 7 && status->detail == 1) ||
                               refused.reply.find("elay") != std::string::npos;
            if (!relay) return false;
        }
        return true;
    }

    void SendBatches() {
        LearnHostName();
        std::size_t retriesUsed = 0;
        for (;;) {
            const BatchEnd end = RunBatch();
            if (stop_.Requested()) return;
            if (end == BatchEnd::Again) continue;
            if (end == BatchEnd::NothingAccepted) return;
            if (end == BatchEnd::Failed) {
                if (attempt_.temporary && retriesUsed < timing_.retryWaits.size()) {
                    if (!WaitToRetry(timing_.retryWaits[retriesUsed], retriesUsed)) return;
                    ++retriesUsed;
                    cursor_ = batchStart_;
                    continue;
                }
                CommitLeftOut();
                failure_ = retriesUsed == 0 ? attempt_.text
                                            : "The send stopped after " + std::to_string(retriesUsed) +
                                                  (retriesUsed == 1 ? " retry: " : " retries: ") + attempt_.text;
                return;
            }
            if (end == BatchEnd::Delivered) {
                retriesUsed = 0;
                if (sentFileFailed_) return;
            }
            if (cursor_ >= job_.recipientList.size()) return;
            if (!Pause()) return;
            ++batchNumber_;
        }
    }

    bool WaitToRetry(milliseconds wait, std::size_t retriesUsed) {
        const std::size_t first = batchStart_ + 1;
        const std::size_t last = std::min(job_.recipientList.size(), batchStart_ + batchLimit_);
        summary_.retries.push_back("Message " + std::to_string(summary_.messages + 1) + " (recipients " +
                                   std::to_string(first) + " to " + std::to_string(last) + "): " + attempt_.text +
                                   " Tried again after " + WaitText(wait) + ".");
        PostNote("A temporary failure: " + attempt_.text + " Trying again in " + WaitText(wait) + " (retry " +
                 std::to_string(retriesUsed + 1) + " of " + std::to_string(timing_.retryWaits.size()) + ").");
        return WaitCounting(wait, SendProgress::Phase::WaitingToRetry, milliseconds(0));
    }

    void ReportProgress(SendProgress::Phase phase, std::chrono::seconds waitLeft = std::chrono::seconds(0)) {
        SendProgress progress;
        progress.phase = phase;
        progress.total = job_.recipientList.size();
        progress.delivered = summary_.delivered;
        const std::size_t left = progress.total > cursor_ ? progress.total - cursor_ : 0;
        const std::size_t limit = std::max<std::size_t>(batchLimit_, 1);
        const std::size_t done = summary_.messages;
        progress.batches = done + (left + limit - 1) / limit;
        progress.batch = phase == SendProgress::Phase::Sending ? std::max<std::size_t>(done, 1) : done + 1;
        progress.batches = std::max(progress.batches, progress.batch);
        progress.waitLeft = waitLeft;
        progress.personal = job_.messages != nullptr;
        // Before a transaction (and while it waits to be tried again) its recipients are not settled yet.
        const bool settling = phase == SendProgress::Phase::Connecting || phase == SendProgress::Phase::WaitingToRetry;
        progress.done = settling ? batchStart_ : cursor_;
        stop_.IfRunning([&] { job_.notifyReceiver->Progress(progress); });
    }

    // Waits, reporting each second how long the whole wait has left
    // (this piece and the after that follows it); false when stopped.
    bool WaitCounting(milliseconds duration, SendProgress::Phase phase, milliseconds after) {
        const auto deadline = Clock::now() + duration;
        for (;;) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return !stop_.Requested();
            ReportProgress(phase, std::chrono::ceil<std::chrono::seconds>(left + after));
            if (!stop_.SleepFor(std::min<milliseconds>(left, std::chrono::seconds(1)))) return false;
        }
    }

    // Between personal messages: the batch pause, or what the rate leaves of
    // the interval since the last transaction began, whichever is longer.
    bool PausePersonal() {
        const auto sinceStart = std::chrono::duration_cast<milliseconds>(Clock::now() - transactionStart_);
        const milliseconds wait = std::max(timing_.batchPause, timing_.messageInterval - sinceStart);
        if (wait.count() <= 0) return !stop_.Requested();
        return WaitCounting(wait, SendProgress::Phase::Pausing, milliseconds(0));
    }

    bool Pause() {
        if (job_.messages) return PausePersonal();
        const auto step = timing_.batchPause / 3;
        PostLogLine(LogSide::Program, " ");
        PostLogLine(LogSide::Program, " ");
        PostLogLine(LogSide::Program, "Wait a while...");
        int stepsLeft = 2;
        for (const char* count : {"3...", "2...", "1..."}) {
            if (!WaitCounting(step, SendProgress::Phase::Pausing, step * stepsLeft--)) return false;
            PostLogLine(LogSide::Program, count);
        }
        PostLogLine(LogSide::Program, " ");
        PostLogLine(LogSide::Program, " ");
        return !stop_.Requested();
    }

    SendJob& job_;
    SessionStop stop_;
    const ConnectionSecurity security_;
    const SessionTiming timing_;
    std::unique_ptr<TlsClientContext> tlsContext_;
    // The TLS client of the current connection until it takes over the socket.
    std::unique_ptr<TlsTransport> tls_;
    // The connection a delivered transaction left open for the next one.
    std::unique_ptr<Transport> open_;
    ServerExtensions extensions_;
    std::optional<std::uint64_t> messageSize_;
    std::size_t acceptedIndex_ = 0;  // the list index of the last accepted recipient
    std::string personalMessage_;    // the transaction's own message (personal messages)
    Clock::time_point transactionStart_{};
    bool dataInGroup_ = true;    // DATA ends the pipelined group (until a 354 came too early)
    bool dataAccepted_ = false;  // this transaction's pipelined DATA got its 354
    std::string hostName_;       // the host's full name; empty when it has none
    std::string helloName_;      // what EHLO says on this connection
    bool connectedBefore_ = false;

    std::size_t batchLimit_ = kFirstBatchLimit;
    int batchNumber_ = 0;
    std::size_t cursor_ = 0;
    std::size_t batchStart_ = 0;
    std::size_t accepted_ = 0;
    std::size_t named_ = 0;
    AddressList recorded_;
    // What the current transaction holds and left out, counted once it is settled.
    AddressList batchAccepted_;
    std::vector<RefusedRecipient> batchRefused_;
    AddressList batchSkipped_;
    AddressList batchUnusable_;
    SendSummary summary_;
    bool sentFileFailed_ = false;
    std::string failure_;  // why the send ended early

    // The current connection's first failure.
    struct Attempt {
        std::string text;
        bool temporary = false;
    } attempt_;
    bool connectionUsable_ = true;  // false after 421 or a lost connection: no QUIT
    Reply lastReply_;
    std::string readFailure_;  // why the last read or send failed, for a verdict
    bool readFailureTemporary_ = true;
    milliseconds currentWait_{0};

    // For a connection test.
    bool collectLog_ = false;
    std::vector<std::string> log_;
};

}  // namespace

// The job is taken by value: the thread owns it, and the session's reference stays valid until
// Run() returns.
int PlainSessionProc(std::stop_token stop, SendJob job) {
    SmtpSession(job, stop, ConnectionSecurity::None).Run();
    return 0;
}

int SslSessionProc(std::stop_token stop, SendJob job) {
    SmtpSession(job, stop, ConnectionSecurity::Tls).Run();
    return 0;
}

int StartTlsSessionProc(std::stop_token stop, SendJob job) {
    SmtpSession(job, stop, ConnectionSecurity::StartTls).Run();
    return 0;
}

// std::jthread passes its own stop token as the first argument. The caller must keep the returned
// thread, because destroying it requests a stop and waits for the session to end.
std::jthread StartSendSession(SendJob job, ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::Tls: return std::jthread(SslSessionProc, std::move(job));
        case ConnectionSecurity::StartTls: return std::jthread(StartTlsSessionProc, std::move(job));
        case ConnectionSecurity::None: break;
    }
    return std::jthread(PlainSessionProc, std::move(job));
}

// True selects TLS from the first byte; STARTTLS can only be chosen through the other overload.
std::jthread StartSendSession(SendJob job, bool secure) {
    return StartSendSession(std::move(job), secure ? ConnectionSecurity::Tls : ConnectionSecurity::None);
}

ConnectionTestReport TestServerConnection(std::stop_token stop, SendJob job, ConnectionSecurity security) {
    return SmtpSession(job, stop, security).RunConnectionTest();
}

}  // namespace quillpost
