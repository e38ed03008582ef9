#include <gtest/gtest.h>

#include <thread>

#include "delivery/dot_stuffing.h"
#include "delivery/message_data.h"
#include "delivery/session_stop.h"
#include "delivery/socket_io.h"
#include "tests/delivery/session_harness.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

std::string Body(std::size_t size) {
    std::string body;
    for (std::size_t i = 0; body.size() < size; ++i) body += i % 7 == 0 ? ".dotted line\r\n" : "line of text\r\n";
    body.resize(size);
    return body;
}

TEST(MessageData, LastPieceOfTheBodyGoesWithTheEndOfData) {
    for (std::size_t chunk : {std::size_t{800}, std::size_t{1400}, std::size_t{16 * 1024}, std::size_t{64 * 1024}}) {
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, chunk - 5, chunk - 4, chunk, chunk + 1, 3 * chunk,
                                 3 * chunk + 7, std::size_t{100'000}}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in chunks of " + std::to_string(chunk));
            const std::string body = Body(size);
            std::string expected;
            DotStuffingFilter filter;
            filter.Feed(body, expected);
            expected += filter.Terminator();

            MessageData data(chunk);
            std::string wire;
            for (std::size_t at = 0; at < body.size(); at += chunk) {
                std::string ready;
                data.Feed(std::string_view(body).substr(at, chunk), ready);
                wire += ready;
            }
            const std::string last = data.Finish();
            EXPECT_EQ(wire + last, expected);
            EXPECT_LE(last.size(), chunk) << "one send call";
            if (size >= chunk) {
                EXPECT_GE(last.size(), chunk - 5) << "the end of data rides on the body's last piece";
            }
            if (size > 0) {
                EXPECT_GT(last.size(), filter.Terminator().size());
            }
        }
    }
}

TEST(SessionSocket, NagleIsOffSoACommandGoesOutAtOnce) {
    LoopbackListener listener;
    std::stop_source source;
    SessionStop stop(source.get_token());
    Result<Socket, ConnectFailure> connection = ConnectTcp("127.0.0.1", listener.Port(), std::chrono::seconds(5), stop);
    ASSERT_TRUE(connection) << connection.error().text;
    EXPECT_TRUE(SendsWithoutDelay(connection->Fd()));
}

// A bare SMTP server that keeps every read of the message data as it came.
class ReadRecordingServer {
public:
    ReadRecordingServer() : thread_([this] { Serve(); }) {}
    ~ReadRecordingServer() {
        listener_.Stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return listener_.Port(); }
    // The reads of the DATA phase, in order, once the client has closed the connection.
    std::vector<std::string> TakeDataReads() {
        thread_.join();
        return std::move(dataReads_);
    }

private:
    void Serve() {
        const NativeSocket socket = listener_.Accept();
        if (socket == kNoSocket) return;
        auto say = [&](std::string_view text) { SendAll(socket, text, listener_.StopSignal()); };
        say("220 ready\r\n");
        std::string pending;
        bool inData = false;
        char buffer[65536];
        for (;;) {
            const std::size_t n = ReceiveWaiting(socket, buffer, sizeof buffer, listener_.StopSignal());
            if (n == 0) break;
            if (inData) {
                dataReads_.emplace_back(buffer, n);
                const std::string& read = dataReads_.back();
                if (read.size() >= 3 && read.compare(read.size() - 3, 3, ".\r\n") == 0) {
                    inData = false;
                    say("250 queued\r\n");
                }
                continue;
            }
            pending.append(buffer, n);
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line == "DATA") {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        CloseSocket(socket);
    }

    LoopbackListener listener_;
    std::vector<std::string> dataReads_;
    std::thread thread_;
};

TEST(SessionSocket, EndOfDataArrivesInTheSameReadAsTheLastBodyBytes) {
    TempDir dir;
    const std::string body = Body(20'000) + "the last line\r\n";
    const std::string message = dir.Write("EMLbody", body);
    ReadRecordingServer server;
    SessionResult result = RunSession(MakeJob(server.Port(), NumberedRecipients(3), message));
    ASSERT_EQ(result.outcome, 1);
    const std::vector<std::string> reads = server.TakeDataReads();
    ASSERT_FALSE(reads.empty());
    EXPECT_NE(reads.back(), ".\r\n") << "the end of data came on its own";
    EXPECT_TRUE(reads.back().ends_with("the last line\r\n.\r\n")) << reads.back().substr(0, 80);
}

}  // namespace
}  // namespace quillpost::test
