// The SMTP session's reply reader against a loopback server that answers with the
// fuzz input, whatever was asked: the session ends by itself, reports one outcome,
// and never shows the password in what it logs of its own side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "delivery/send_job.h"
#include "delivery/smtp_session.h"
#include "fuzz/fuzz_folder.h"
#include "mime/base64.h"

namespace {

constexpr const char* kPassword = "fuzz-secret-password";

class Collector final : public quillpost::SessionReceiver {
public:
    void LogLine(quillpost::LogSide side, std::string text) override {
        std::lock_guard lock(mutex);
        lines.push_back(quillpost::FormatLogLine(side, text));
    }
    void Finished(const quillpost::SendSummary&) override {
        std::lock_guard lock(mutex);
        ++outcomes;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    int outcomes = 0;
};

// One listening socket on 127.0.0.1 for the whole run.
struct Listener {
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname then reads it back for the
        // job.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
    int fd = -1;
    int port = 0;
};

// Accepts one connection, sends the replies, then reads whatever the session sends
// until it hangs up.
void Serve(int listener, std::string replies) {
    // The wait is bounded so that joining this thread returns even when the session never
    // connects.
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::size_t sent = 0;
    while (sent < replies.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a hung-up peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, replies.data() + sent, replies.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Closes only the sending side: the session sees the end of the replies, while its own
    // commands are still read. Closing with unread input could reset the connection and lose
    // replies still on their way.
    shutdown(fd, SHUT_WR);
    char sink[4096];
    pollfd reading{fd, POLLIN, 0};
    while (poll(&reading, 1, 5000) == 1 && recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Listener listener;
    static const quillpost::fuzz::FuzzFolder folder;
    static const std::string message = [] {
        folder.Write("message.eml", "Subject: fuzz\r\n\r\n.line with a dot\r\nbody\r\n");
        return folder.Path() + "message.eml";
    }();
    if (size == 0) return 0;

    quillpost::SendJob job;
    job.smtpServer = "127.0.0.1";
    job.smtpPort = listener.port;
    job.senderAddress = "sender@example.test";
    job.recipientList = {"one@example.test", "two@example.test", "not-an-address", "three@example.test"};
    job.srvReqAuth = (data[0] & 1) != 0;
    job.authName = "user@example.test";
    job.authPass = kPassword;
    job.skipInvalidEmails = ((data[0] >> 1) & 1) != 0;
    job.messageFilePath = message;
    job.sentFilePath = (data[0] & 4) ? folder.Path() + "sent.txt" : "";
    job.timing.replyTimeout = std::chrono::milliseconds(3000);
    job.timing.finalReplyTimeout = std::chrono::milliseconds(3000);
    job.timing.batchPause = std::chrono::milliseconds(0);
    job.timing.connectTimeout = std::chrono::milliseconds(3000);
    job.timing.retryWaits = {};  // one connection: the server serves one
    auto collector = std::make_shared<Collector>();
    job.notifyReceiver = collector;

    std::thread server(Serve, listener.fd, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    quillpost::StartSendSession(std::move(job), false).join();
    server.join();

    if (collector->outcomes != 1) std::abort();
    const std::string encoded = quillpost::Base64Encode(kPassword);
    for (const std::string& line : collector->lines) {
        if (!line.starts_with("<<< ")) continue;
        if (line.find(kPassword) != std::string::npos || line.find(encoded) != std::string::npos) std::abort();
    }
    return 0;
}
