#include "delivery/smtp_session.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "delivery/message_data.h"
#include "delivery/recipient_parsing.h"
#include "delivery/sent_addresses_writer.h"
#include "delivery/session_stop.h"
#include "delivery/socket_io.h"
#include "delivery/tls_transport.h"
#include "mime/base64.h"

namespace quillpost {
namespace {

constexpr std::size_t kFirstBatchLimit = 95;
constexpr std::size_t kSessionReplyBuffer = 4096;
constexpr std::size_t kCommandReplyBuffer = 1024;
constexpr std::size_t kPlainBodyChunk = 1400;
constexpr std::size_t kSecureBodyChunk = 800;
constexpr std::string_view kPasswordMask = "********\r\n";

// The address as the log may show it: control bytes written as \xNN.
std::string Printable(std::string_view text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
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

class SmtpSession {
public:
    SmtpSession(SendJob& job, std::stop_token token, bool secure)
        : job_(job), stop_(token), secure_(secure), timing_(job.Timing) {}

    void Run() {
        if (!job_.NotifyReceiver) return;  // nobody to tell: nothing to do
        PostLogLine(LogSide::Program, "Initiating...");
        if (!JobComplete()) {
            PostLogLine(LogSide::Program, "Parameters error. Please check SMTP settings.");
        } else {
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

private:
    bool JobComplete() const {
        return !job_.RecipientList.empty() && !job_.SmtpServer.empty() && !job_.SenderAddress.empty() &&
               !HasControlByte(job_.SenderAddress) && (job_.SrvReqAuth != 1 || !job_.AuthName.empty()) &&
               !job_.MessageFilePath.empty();
    }

    void PostLogLine(LogSide side, std::string_view text) {
        stop_.IfRunning([&] { job_.NotifyReceiver->LogLine(FormatLogLine(side, text)); });
    }

    // Reads one whole reply, reporting each line; its code, or nothing when a read failed.
    std::optional<int> ReadReply(Transport& transport, std::size_t bufferSize, std::chrono::milliseconds timeout) {
        for (;;) {
            // A line longer than the buffer is shown in pieces but judged as one line.
            ReceivedLine piece;
            std::string lineStart;
            bool first = true;
            do {
                if (ReceiveLine(transport, bufferSize, timeout, piece) != IoStatus::Ok) {
                    PostLogLine(LogSide::Server, "Time out.");
                    return std::nullopt;
                }
                PostLogLine(LogSide::Server, piece.text);
                if (first) lineStart = piece.text;
                first = false;
            } while (!piece.complete);
            if (lineStart.size() >= 4 && lineStart[3] == '-') continue;
            return LeadingNumber(lineStart);
        }
    }

    bool SendCommand(Transport& transport, std::string_view command, int expected,
                     std::chrono::milliseconds timeout, std::string_view shown = {}) {
        PostLogLine(LogSide::Program, shown.empty() ? command : shown);
        if (transport.Send(command, timeout) != IoStatus::Ok) {
            PostLogLine(LogSide::Program, "Time out.");
            return false;
        }
        std::optional<int> code = ReadReply(transport, kCommandReplyBuffer, timeout);
        return code && *code == expected;
    }

    std::unique_ptr<Transport> Connect() {
        std::unique_ptr<TlsTransport> secure;
        if (secure_) {
            secure = TlsTransport::Create(job_.SmtpServer, job_.ExtraCaFile, stop_);
            if (!secure) {
                PostLogLine(LogSide::Program, "Socket error.");
                return nullptr;
            }
        }
        PostLogLine(LogSide::Program,
                    "Connecting to " + job_.SmtpServer + ":" + std::to_string(job_.SmtpPort) + "...");
        std::optional<Socket> socket = ConnectTcp(job_.SmtpServer, job_.SmtpPort, stop_);
        if (!socket) {
            PostLogLine(LogSide::Program, "Failure");
            return nullptr;
        }
        PostLogLine(LogSide::Program, "OK");
        if (!secure) return std::make_unique<PlainTransport>(std::move(*socket), stop_);
        if (!secure->Attach(std::move(*socket))) {
            PostLogLine(LogSide::Program, "Socket error.");
            return nullptr;
        }
        return secure;
    }

    bool Greet(Transport& transport) {
        const auto wait = timing_.replyTimeout;
        std::optional<int> greeting = ReadReply(transport, kSessionReplyBuffer, wait);
        if (!greeting || *greeting != 220) return false;
        if (job_.SrvReqAuth != 1) return SendCommand(transport, "HELO host\r\n", 250, wait);
        return SendCommand(transport, "EHLO host\r\n", 250, wait) &&
               SendCommand(transport, "AUTH LOGIN\r\n", 334, wait) &&
               SendCommand(transport, Base64Encode(job_.AuthName) + "\r\n", 334, wait) &&
               SendCommand(transport, Base64Encode(job_.AuthPass) + "\r\n", 235, wait, kPasswordMask);
    }

    enum class RecipientPhase { Accepted, Restart, Failed };

    RecipientPhase NameRecipients(Transport& transport) {
        const auto& list = job_.RecipientList;
        while (cursor_ < list.size() && accepted_ < batchLimit_) {
            if (stop_.Requested()) return RecipientPhase::Failed;
            const std::string& address = list[cursor_++];
            if (HasControlByte(address)) {
                // Never named to the server and never recorded, whatever the option says.
                PostLogLine(LogSide::Server, "Invalid email address \"" + Printable(address) + "\", skipped");
                continue;
            }
            if (job_.SkipInvalidEmails == 1 && !IsValidAddress(address)) {
                recorded_.push_back(address);
                PostLogLine(LogSide::Server, "Invalid email address \"" + address + "\", skipped");
                continue;
            }
            const std::string command = "RCPT TO: <" + address + ">\r\n";
            PostLogLine(LogSide::Program, command);
            if (transport.Send(command, timing_.replyTimeout) != IoStatus::Ok) {
                PostLogLine(LogSide::Program, "Time out.");
                return RecipientPhase::Failed;
            }
            std::optional<int> code = ReadReply(transport, kSessionReplyBuffer, timing_.replyTimeout);
            if (!code) return RecipientPhase::Failed;
            if (*code == 250 || *code == 251) {
                ++accepted_;
                recorded_.push_back(address);
            } else if (accepted_ <= 10) {
                // dropped: neither recorded nor tried again
            } else if (batchNumber_ > 0) {
                --cursor_;  // opens the next batch
                break;
            } else {
                // The server's own limit: start again below it.
                batchLimit_ = accepted_ - 3;
                cursor_ = 0;
                return RecipientPhase::Restart;
            }
        }
        return RecipientPhase::Accepted;
    }

    // Streams the file through the dot-stuffing filter; the last piece with the end of data, or nothing on failure.
    std::optional<std::string> SendBody(Transport& transport) {
        PostLogLine(LogSide::Program, "Sending message body...");
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(job_.MessageFilePath.c_str(), "rb"),
                                                            std::fclose);
        if (!file) {
            PostLogLine(LogSide::Program, "Failed to open file " + job_.MessageFilePath + ".");
            return std::nullopt;
        }
        const std::size_t chunkSize = secure_ ? kSecureBodyChunk : kPlainBodyChunk;
        std::vector<char> chunk(chunkSize);
        std::string ready;
        MessageData data(chunkSize);
        for (;;) {
            std::size_t read = std::fread(chunk.data(), 1, chunkSize, file.get());
            if (read == 0) break;
            ready.clear();
            data.Feed(std::string_view(chunk.data(), read), ready);
            if (!ready.empty() && transport.Send(ready, timing_.replyTimeout) != IoStatus::Ok) {
                PostLogLine(LogSide::Program, "Time out.");
                return std::nullopt;
            }
        }
        if (std::ferror(file.get())) {
            // Never end a message that was cut short with the final dot.
            PostLogLine(LogSide::Program, "Failed to read file " + job_.MessageFilePath + ".");
            return std::nullopt;
        }
        return data.Finish();
    }

    // One connection; on return the transport is closed.
    void RunBatch() {
        std::unique_ptr<Transport> transport = Connect();
        if (!transport || !Greet(*transport)) return;
        const std::string mailFrom = "MAIL FROM: <" + job_.SenderAddress + ">\r\n";
        if (!SendCommand(*transport, mailFrom, 250, timing_.replyTimeout)) return;

        recorded_.clear();
        accepted_ = 0;
        RecipientPhase phase = NameRecipients(*transport);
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
    const bool secure_;
    const SessionTiming timing_;

    std::size_t batchLimit_ = kFirstBatchLimit;
    int batchNumber_ = 0;
    std::size_t cursor_ = 0;
    std::size_t accepted_ = 0;
    AddressList recorded_;
    bool batchDone_ = false;
    int outcome_ = 0;
};

}  // namespace

std::string FormatLogLine(LogSide side, std::string_view text) {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    std::string line = side == LogSide::Program ? "<<< " : ">>> ";
    line += text;
    return line;
}

int PlainSessionProc(std::stop_token stop, SendJob job) {
    SmtpSession(job, stop, false).Run();
    return 0;
}

int SslSessionProc(std::stop_token stop, SendJob job) {
    SmtpSession(job, stop, true).Run();
    return 0;
}

std::jthread StartSendSession(SendJob job, bool secure) {
    return std::jthread(secure ? SslSessionProc : PlainSessionProc, std::move(job));
}

}  // namespace quillpost
