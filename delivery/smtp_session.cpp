#include "delivery/smtp_session.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "delivery/message_data.h"
#include "delivery/recipient_parsing.h"
#include "delivery/sent_addresses_writer.h"
#include "delivery/server_extensions.h"
#include "delivery/session_stop.h"
#include "delivery/socket_io.h"
#include "delivery/tls_transport.h"
#include "mime/base64.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/secret_memory.h"
#include "platform/text.h"

namespace quillpost {
namespace {

// Fills the chunk unless the file ends first: the bytes read, 0 at the end, -1 on a failure.
std::int64_t ReadChunk(File& file, std::vector<char>& chunk) {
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
constexpr std::size_t kPlainBodyChunk = 1400;
constexpr std::size_t kSecureBodyChunk = 800;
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
        if (c < '0' || c > '9' || code > 100'000) break;
        code = code * 10 + (c - '0');
    }
    return code;
}

// One reply: its code (-1 when it has none) and its lines, each whole.
struct Reply {
    int code = -1;
    std::vector<std::string> lines;
};

class SmtpSession {
public:
    SmtpSession(SendJob& job, std::stop_token token, ConnectionSecurity security)
        : job_(job), stop_(token), security_(security), timing_(job.Timing) {}
    // The password is needed again for every batch's login, and not after the last.
    ~SmtpSession() { WipeSecret(job_.AuthPass); }
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    void Run() {
        if (!job_.NotifyReceiver) return;  // nobody to tell: nothing to do
        PostLogLine(LogSide::Program, "Initiating...");
        if (!JobComplete()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
        } else {
            messageSize_ = FileSizeOf(job_.MessageFilePath);
            for (;;) {
                batchDone_ = false;
                RunBatch();
                if (stop_.Requested() || !batchDone_ || cursor_ >= job_.RecipientList.size()) break;
                if (!Pause()) break;
                ++batchNumber_;
            }
        }
        const int outcome = outcome_;
        stop_.IfRunning([&] { job_.NotifyReceiver->Outcome(outcome); });
    }

    ConnectionTestResult RunConnectionTest() {
        collectLog_ = true;
        PostLogLine(LogSide::Program, "Initiating...");
        ConnectionTestResult result;
        if (job_.SmtpServer.empty()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
            result.verdict = "The settings are incomplete: the server name is empty.";
        } else if (job_.SrvReqAuth == 1 && job_.AuthName.empty()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
            result.verdict = "The settings are incomplete: the account name is empty.";
        } else {
            std::unique_ptr<Transport> transport = Connect();
            if (transport && Greet(transport)) {
                SendCommand(*transport, "QUIT\r\n", 221, timing_.replyTimeout);
                result.accepted = true;
                result.verdict = job_.SrvReqAuth == 1
                                     ? "Test passed: the server accepts this login."
                                     : "Test passed: the server accepts the connection (no login was tried).";
            } else {
                result.verdict = failure_.empty() ? "Test failed." : failure_;
            }
        }
        if (stop_.Requested()) return {};
        result.log = std::move(log_);
        if (job_.NotifyReceiver) {
            const int outcome = result.accepted ? 1 : 0;
            stop_.IfRunning([&] { job_.NotifyReceiver->Outcome(outcome); });
        }
        return result;
    }

private:
    bool JobComplete() const {
        return !job_.RecipientList.empty() && !job_.SmtpServer.empty() && !job_.SenderAddress.empty() &&
               !HasControlByte(job_.SenderAddress) && (job_.SrvReqAuth != 1 || !job_.AuthName.empty()) &&
               !job_.MessageFilePath.empty();
    }

    bool Secure() const { return security_ != ConnectionSecurity::None; }

    void PostLogLine(LogSide side, std::string_view text) {
        stop_.IfRunning([&] {
            std::string line = FormatLogLine(side, text);
            if (collectLog_) log_.push_back(line);
            if (job_.NotifyReceiver) job_.NotifyReceiver->LogLine(std::move(line));
        });
    }

    // The first failure of a connection test, as its verdict; later ones do not replace it.
    bool Failed(std::string verdict) {
        if (failure_.empty()) failure_ = std::move(verdict);
        return false;
    }
    // The server's words for a verdict: the last line of its last reply.
    std::string ServerWords() const {
        if (lastReply_.lines.empty()) return "no reply from the server (time out)";
        return lastReply_.lines.back();
    }

    // Reads one whole reply, reporting each line; nothing when a read failed.
    std::optional<Reply> ReadReply(Transport& transport, std::size_t bufferSize,
                                   std::chrono::milliseconds timeout) {
        lastReply_ = {};
        Reply reply;
        for (;;) {
            // A line longer than the buffer is shown in pieces but judged as one line.
            ReceivedLine piece;
            std::string whole;
            do {
                if (ReceiveLine(transport, bufferSize, timeout, piece) != IoStatus::Ok) {
                    PostLogLine(LogSide::Server, "Time out.");
                    return std::nullopt;
                }
                PostLogLine(LogSide::Server, piece.text);
                whole += piece.text;
            } while (!piece.complete);
            reply.lines.push_back(std::move(whole));
            const std::string& line = reply.lines.back();
            if (line.size() >= 4 && line[3] == '-') continue;
            reply.code = LeadingNumber(line);
            lastReply_ = reply;
            return reply;
        }
    }

    // Sends a command and reads its reply; nothing when either failed.
    std::optional<Reply> Command(Transport& transport, std::string_view command,
                                 std::chrono::milliseconds timeout, std::string_view shown = {}) {
        PostLogLine(LogSide::Program, shown.empty() ? command : shown);
        if (transport.Send(command, timeout) != IoStatus::Ok) {
            PostLogLine(LogSide::Program, "Time out.");
            lastReply_ = {};
            return std::nullopt;
        }
        return ReadReply(transport, kCommandReplyBuffer, timeout);
    }

    bool SendCommand(Transport& transport, std::string_view command, int expected,
                     std::chrono::milliseconds timeout, std::string_view shown = {}) {
        std::optional<Reply> reply = Command(transport, command, timeout, shown);
        return reply && reply->code == expected;
    }

    std::unique_ptr<Transport> Connect() {
        if (Secure()) {
            // Set up before connecting, so that a missing CA file stops the send before any connection.
            tls_ = TlsTransport::Create(job_.SmtpServer, job_.ExtraCaFile, stop_);
            if (!tls_) {
                PostLogLine(LogSide::Program, "Socket error.");
                Failed("TLS failed: the secure connection could not be set up (is the CA file readable?).");
                return nullptr;
            }
        }
        const std::string address = job_.SmtpServer + ":" + std::to_string(job_.SmtpPort);
        PostLogLine(LogSide::Program, "Connecting to " + address + "...");
        std::optional<Socket> socket = ConnectTcp(job_.SmtpServer, job_.SmtpPort, stop_, job_.ResolveHost);
        if (!socket) {
            PostLogLine(LogSide::Program, "Failure");
            Failed("Connection failed: could not connect to " + address + ".");
            return nullptr;
        }
        PostLogLine(LogSide::Program, "OK");
        if (security_ != ConnectionSecurity::Tls) return std::make_unique<PlainTransport>(std::move(*socket), stop_);
        if (!tls_->Attach(std::move(*socket))) {
            PostLogLine(LogSide::Program, "Socket error.");
            Failed("TLS failed: the secure connection could not be set up.");
            return nullptr;
        }
        return std::move(tls_);
    }

    // EHLO, and what the reply offers.
    bool Hello(Transport& transport) {
        std::optional<Reply> reply = Command(transport, "EHLO host\r\n", timing_.replyTimeout);
        if (!reply || reply->code != 250) return Failed("EHLO failed: " + ServerWords());
        extensions_ = ParseEhloReply(reply->lines);
        return true;
    }

    // Everything before MAIL FROM: the greeting, the hello, STARTTLS and the login.
    bool Greet(std::unique_ptr<Transport>& transport) {
        const auto wait = timing_.replyTimeout;
        extensions_ = {};
        std::optional<Reply> greeting = ReadReply(*transport, kSessionReplyBuffer, wait);
        if (!greeting || greeting->code != 220) {
            auto* tls = dynamic_cast<TlsTransport*>(transport.get());
            if (tls && !tls->FailureReason().empty()) return Failed("TLS failed: " + tls->FailureReason() + ".");
            return Failed("Greeting failed: " + ServerWords());
        }
        if (job_.SrvReqAuth != 1 && security_ != ConnectionSecurity::StartTls) {
            if (!SendCommand(*transport, "HELO host\r\n", 250, wait)) return Failed("HELO failed: " + ServerWords());
            return true;
        }
        if (!Hello(*transport)) return false;
        if (security_ == ConnectionSecurity::StartTls) {
            if (!extensions_.startTls) {
                PostLogLine(LogSide::Program, "The server does not offer STARTTLS: stopped before the login.");
                SendCommand(*transport, "QUIT\r\n", 221, wait);
                return Failed("STARTTLS failed: the server does not offer STARTTLS.");
            }
            if (!SendCommand(*transport, "STARTTLS\r\n", 220, wait)) return Failed("STARTTLS failed: " + ServerWords());
            if (!SwitchToTls(transport)) return false;
            if (!Hello(*transport)) return false;
        }
        if (job_.SrvReqAuth == 1) return Authenticate(*transport);
        return true;
    }

    bool SwitchToTls(std::unique_ptr<Transport>& transport) {
        std::size_t dropped = 0;
        Socket socket = static_cast<PlainTransport&>(*transport).ReleaseForTls(dropped);
        transport.reset();
        if (dropped > 0) {
            PostLogLine(LogSide::Program,
                        std::to_string(dropped) + " bytes received before the TLS handshake were discarded.");
        }
        if (!tls_->Attach(std::move(socket))) {
            PostLogLine(LogSide::Program, "Socket error.");
            return Failed("TLS failed: the secure connection could not be set up.");
        }
        if (tls_->Handshake(timing_.replyTimeout) != IoStatus::Ok) {
            PostLogLine(LogSide::Program, "TLS handshake failed: " + tls_->FailureReason() + ".");
            return Failed("TLS failed: " + tls_->FailureReason() + ".");
        }
        PostLogLine(LogSide::Program, "TLS started (" + tls_->Agreed() + ").");
        transport = std::move(tls_);
        return true;
    }

    bool Authenticate(Transport& transport) {
        const auto wait = timing_.replyTimeout;
        bool accepted = false;
        if (extensions_.PrefersPlain()) {
            std::string credentials;
            credentials.reserve(job_.AuthName.size() + job_.AuthPass.size() + 2);
            credentials += '\0';
            credentials += job_.AuthName;
            credentials += '\0';
            credentials += job_.AuthPass;
            std::string command = SecretCommand("AUTH PLAIN ", credentials);
            WipeSecret(credentials);
            accepted = SendCommand(transport, command, 235, wait, kPlainMask);
            WipeSecret(command);
        } else if (SendCommand(transport, "AUTH LOGIN\r\n", 334, wait) &&
                   SendCommand(transport, Base64Encode(job_.AuthName) + "\r\n", 334, wait)) {
            std::string command = SecretCommand("", job_.AuthPass);
            accepted = SendCommand(transport, command, 235, wait, kPasswordMask);
            WipeSecret(command);
        }
        return accepted || Failed("Login failed: " + ServerWords());
    }

    enum class RecipientPhase { Accepted, Restart, Failed };

    // Leaves out an address that is never named; true when it was.
    bool SkipAddress(const std::string& address, bool& recordIt) {
        recordIt = false;
        if (HasControlByte(address)) {
            // Never named to the server and never recorded, whatever the option says.
            PostLogLine(LogSide::Server, "Invalid email address \"" + EscapeControlCharacters(address) + "\", skipped");
            return true;
        }
        if (job_.SkipInvalidEmails == 1 && !IsValidAddress(address)) {
            recordIt = true;
            PostLogLine(LogSide::Server, "Invalid email address \"" + address + "\", skipped");
            return true;
        }
        return false;
    }

    static bool IsAcceptance(int code) { return code == 250 || code == 251; }

    // What a refusal of a named recipient does to the phase, or nothing when it goes on.
    std::optional<RecipientPhase> Refused(std::size_t index) {
        if (accepted_ <= 10) return std::nullopt;  // dropped: neither recorded nor tried again
        if (batchNumber_ > 0) {
            cursor_ = index;  // opens the next batch
            return RecipientPhase::Accepted;
        }
        // The server's own limit: start again below it.
        batchLimit_ = accepted_ - 3;
        cursor_ = 0;
        return RecipientPhase::Restart;
    }

    RecipientPhase NameOneByOne(Transport& transport) {
        const auto& list = job_.RecipientList;
        while (cursor_ < list.size() && accepted_ < batchLimit_) {
            if (stop_.Requested()) return RecipientPhase::Failed;
            const std::size_t index = cursor_++;
            const std::string& address = list[index];
            bool recordIt = false;
            if (SkipAddress(address, recordIt)) {
                if (recordIt) recorded_.push_back(address);
                continue;
            }
            const std::string command = "RCPT TO: <" + address + ">\r\n";
            PostLogLine(LogSide::Program, command);
            if (transport.Send(command, timing_.replyTimeout) != IoStatus::Ok) {
                PostLogLine(LogSide::Program, "Time out.");
                return RecipientPhase::Failed;
            }
            std::optional<Reply> reply = ReadReply(transport, kSessionReplyBuffer, timing_.replyTimeout);
            if (!reply) return RecipientPhase::Failed;
            if (IsAcceptance(reply->code)) {
                ++accepted_;
                recorded_.push_back(address);
            } else if (std::optional<RecipientPhase> end = Refused(index)) {
                return *end;
            }
        }
        return RecipientPhase::Accepted;
    }

    // With PIPELINING: MAIL FROM and the RCPT TO commands go out together and
    // their replies are read in order, then judged as one by one. When a
    // refusal ends a later batch's phase while the server accepted recipients
    // named after it, the transaction is reset and named again one by one, so
    // that it holds exactly the recipients it would hold without pipelining.
    RecipientPhase NamePipelined(Transport& transport, const std::string& mailFrom) {
        struct Entry {
            std::size_t index;
            bool named;     // false: skipped
            bool recordIt;  // a skipped address that is recorded when reached
        };
        const auto& list = job_.RecipientList;
        const auto wait = timing_.replyTimeout;
        const std::size_t batchStart = cursor_;
        std::string mailPending = mailFrom;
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
            if (!commands.empty() && transport.Send(commands, wait) != IoStatus::Ok) {
                PostLogLine(LogSide::Program, "Time out.");
                return RecipientPhase::Failed;
            }
            if (!mailPending.empty()) {
                std::optional<Reply> reply = ReadReply(transport, kCommandReplyBuffer, wait);
                if (!reply || reply->code != 250) return RecipientPhase::Failed;
                mailPending.clear();
            }
            std::vector<int> codes;
            for (std::size_t i = 0; i < named; ++i) {
                std::optional<Reply> reply = ReadReply(transport, kSessionReplyBuffer, wait);
                if (!reply) return RecipientPhase::Failed;
                codes.push_back(reply->code);
            }
            std::size_t next = 0;
            for (const Entry& entry : group) {
                if (!entry.named) {
                    if (entry.recordIt) recorded_.push_back(list[entry.index]);
                    continue;
                }
                const int code = codes[next++];
                if (IsAcceptance(code)) {
                    ++accepted_;
                    recorded_.push_back(list[entry.index]);
                    continue;
                }
                std::optional<RecipientPhase> end = Refused(entry.index);
                if (!end) continue;
                bool acceptedAfter = false;
                for (std::size_t i = next; i < codes.size(); ++i) acceptedAfter = acceptedAfter || IsAcceptance(codes[i]);
                if (*end == RecipientPhase::Accepted && acceptedAfter) return NameAgainOneByOne(transport, mailFrom, batchStart);
                return *end;
            }
            if (named == 0 || accepted_ >= batchLimit_ || cursor_ >= list.size()) return RecipientPhase::Accepted;
        }
    }

    RecipientPhase NameAgainOneByOne(Transport& transport, const std::string& mailFrom, std::size_t batchStart) {
        PostLogLine(LogSide::Program, "Recipients after a refused one were accepted: naming them again one by one.");
        const auto wait = timing_.replyTimeout;
        if (!SendCommand(transport, "RSET\r\n", 250, wait) || !SendCommand(transport, mailFrom, 250, wait))
            return RecipientPhase::Failed;
        recorded_.clear();
        accepted_ = 0;
        cursor_ = batchStart;
        return NameOneByOne(transport);
    }

    // Streams the file through the dot-stuffing filter; the last piece with the end of data, or nothing on failure.
    std::optional<std::string> SendBody(Transport& transport) {
        PostLogLine(LogSide::Program, "Sending message body...");
        File file = File::Open(job_.MessageFilePath, FileAccess::Read);
        if (!file.IsOpen()) {
            PostLogLine(LogSide::Program, "Failed to open file " + job_.MessageFilePath + ".");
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
            if (!ready.empty() && transport.Send(ready, timing_.replyTimeout) != IoStatus::Ok) {
                PostLogLine(LogSide::Program, "Time out.");
                return std::nullopt;
            }
        }
        if (read < 0) {
            // Never end a message that was cut short with the final dot.
            PostLogLine(LogSide::Program, "Failed to read file " + job_.MessageFilePath + ".");
            return std::nullopt;
        }
        return data.Finish();
    }

    // The server's SIZE limit, checked before MAIL FROM; true when the message fits.
    bool FitsSizeLimit(Transport& transport) {
        if (!extensions_.sizeLimit || !messageSize_ || *messageSize_ <= *extensions_.sizeLimit) return true;
        PostLogLine(LogSide::Program, "The message is " + std::to_string(*messageSize_) +
                                          " bytes, larger than the " + std::to_string(*extensions_.sizeLimit) +
                                          " bytes the server accepts: not sent.");
        SendCommand(transport, "QUIT\r\n", 221, timing_.replyTimeout);
        return false;
    }

    // One connection; on return the transport is closed.
    void RunBatch() {
        std::unique_ptr<Transport> transport = Connect();
        if (!transport || !Greet(transport) || !FitsSizeLimit(*transport)) return;
        const std::string mailFrom = "MAIL FROM: <" + job_.SenderAddress + ">\r\n";
        recorded_.clear();
        accepted_ = 0;
        RecipientPhase phase = RecipientPhase::Failed;
        if (extensions_.pipelining) {
            phase = NamePipelined(*transport, mailFrom);
        } else {
            if (!SendCommand(*transport, mailFrom, 250, timing_.replyTimeout)) return;
            phase = NameOneByOne(*transport);
        }
        if (phase == RecipientPhase::Failed) return;
        if (phase == RecipientPhase::Accepted) {
            if (accepted_ == 0) {
                PostLogLine(LogSide::Server, "SMTP Server doesn't relay emails.");
                return;
            }
            if (!SendCommand(*transport, "DATA\r\n", 354, timing_.replyTimeout)) return;
            std::optional<std::string> dataEnd = SendBody(*transport);
            if (!dataEnd) return;
            PostLogLine(LogSide::Program, "Done");
            if (!SendCommand(*transport, *dataEnd, 250, timing_.finalReplyTimeout, ".\r\n")) return;
            outcome_ = cursor_ >= job_.RecipientList.size() ? 1 : 0;
            if (!job_.SentFilePath.empty())
                stop_.IfRunning([&] { AppendSentAddresses(job_.SentFilePath, recorded_); });
        }
        SendCommand(*transport, "QUIT\r\n", 221, timing_.replyTimeout);
        batchDone_ = !stop_.Requested();
    }

    bool Pause() {
        const auto step = timing_.batchPause / 3;
        PostLogLine(LogSide::Program, " ");
        PostLogLine(LogSide::Program, " ");
        PostLogLine(LogSide::Program, "Wait a while...");
        for (const char* count : {"3...", "2...", "1..."}) {
            if (!stop_.SleepFor(step)) return false;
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
    // The TLS client of the current connection until it takes over the socket.
    std::unique_ptr<TlsTransport> tls_;
    ServerExtensions extensions_;
    std::optional<std::uint64_t> messageSize_;

    std::size_t batchLimit_ = kFirstBatchLimit;
    int batchNumber_ = 0;
    std::size_t cursor_ = 0;
    std::size_t accepted_ = 0;
    AddressList recorded_;
    bool batchDone_ = false;
    int outcome_ = 0;

    // For a connection test.
    bool collectLog_ = false;
    std::vector<std::string> log_;
    std::string failure_;
    Reply lastReply_;
};

}  // namespace

std::string FormatLogLine(LogSide side, std::string_view text) {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    std::string line = side == LogSide::Program ? "<<< " : ">>> ";
    line += text;
    return line;
}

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

std::jthread StartSendSession(SendJob job, ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::Tls: return std::jthread(SslSessionProc, std::move(job));
        case ConnectionSecurity::StartTls: return std::jthread(StartTlsSessionProc, std::move(job));
        case ConnectionSecurity::None: break;
    }
    return std::jthread(PlainSessionProc, std::move(job));
}

std::jthread StartSendSession(SendJob job, bool secure) {
    return StartSendSession(std::move(job), secure ? ConnectionSecurity::Tls : ConnectionSecurity::None);
}

ConnectionTestResult TestServerConnection(std::stop_token stop, SendJob job, ConnectionSecurity security) {
    return SmtpSession(job, stop, security).RunConnectionTest();
}

}  // namespace quillpost
