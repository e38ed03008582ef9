#include "oauth/loopback_redirect.h"

#include <curl/curl.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/stop_guard.h"
#include "platform/text.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kRequestLimit = 16 * 1024;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string Unescape(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced)
        if (c == '+') c = ' ';
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, spaced.data(), static_cast<int>(spaced.size()), &length);
    if (!decoded) return {};
    std::string result(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return result;
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string() : Unescape(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool SendAllWithin(NativeSocket socket, std::string_view bytes, const WakeSignal& wake, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const Transfer sent = SendSome(socket, bytes.data(), bytes.size());
        if (sent.bytes > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent.bytes));
        } else if (!sent.wouldBlock && !sent.interrupted) {
            return false;
        } else if (!sent.interrupted &&
                   WaitOnSocket(socket, SocketWait::Writable, RemainingMs(deadline), wake) != WaitOutcome::Ready) {
            return false;
        }
    }
    return true;
}

// The request head, up to its blank line; nothing when it does not come in time.
std::optional<std::string> ReadHead(NativeSocket socket, const WakeSignal& wake, Clock::time_point deadline) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        if (head.size() > kRequestLimit) return std::nullopt;
        const Transfer got = ReceiveSome(socket, buffer, sizeof buffer);
        if (got.bytes > 0) {
            head.append(buffer, static_cast<std::size_t>(got.bytes));
        } else if (got.bytes == 0 || (!got.wouldBlock && !got.interrupted)) {
            return std::nullopt;
        } else if (!got.interrupted &&
                   WaitOnSocket(socket, SocketWait::Readable, RemainingMs(deadline), wake) != WaitOutcome::Ready) {
            return std::nullopt;
        }
    }
    return head;
}

std::string Page(int status, std::string_view title, std::string_view text) {
    const std::string body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
                             "</title></head>\n<body style=\"font-family: sans-serif; margin: 3em\"><h1>" +
                             std::string(title) + "</h1>\n<p>" + std::string(text) + "</p></body></html>\n";
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

struct SocketCloser {
    NativeSocket socket;
    ~SocketCloser() { CloseSocket(socket); }
};

}  // namespace

std::unique_ptr<LoopbackRedirect> LoopbackRedirect::Open() {
    int port = 0;
    const NativeSocket socket = ListenOnLoopback(port);
    if (socket == kNoSocket) return nullptr;
    return std::unique_ptr<LoopbackRedirect>(new LoopbackRedirect(socket, port));
}

LoopbackRedirect::~LoopbackRedirect() { CloseSocket(socket_); }

std::string LoopbackRedirect::RedirectUri() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

Result<std::string, RedirectFailure> LoopbackRedirect::Wait(const std::string& expectedState, std::stop_token stop,
                                                            std::chrono::milliseconds timeout) {
    using Failed = Failure<RedirectFailure>;
    WakeSignal wake;
    const StopGuard raise(stop, [&wake] { wake.Raise(); });
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const WaitOutcome waited = WaitOnSocket(socket_, SocketWait::Readable, RemainingMs(deadline), wake);
        if (waited == WaitOutcome::Woken || stop.stop_requested())
            return Failed{"the sign-in was cancelled.", RedirectFailure::Cancelled};
        if (waited == WaitOutcome::TimedOut) {
            return Failed{"the browser did not come back in time; sign in again when you are ready.",
                          RedirectFailure::TimedOut};
        }
        if (waited == WaitOutcome::Failed) return Failed{"waiting for the browser failed.", RedirectFailure::Failed};
        const NativeSocket accepted = AcceptWaiting(socket_);
        if (accepted == kNoSocket) continue;
        SocketCloser closer{accepted};
        // One slow or silent connection may not hold up the sign-in for long.
        const Clock::time_point requestDeadline = std::min(deadline, Clock::now() + std::chrono::seconds(10));
        const std::optional<std::string> head = ReadHead(accepted, wake, requestDeadline);
        if (!head) continue;
        // "GET /?code=...&state=... HTTP/1.1"
        const std::string_view line = std::string_view(*head).substr(0, head->find_first_of("\r\n"));
        const std::size_t space = line.find(' ');
        const std::size_t secondSpace = line.find(' ', space + 1);
        const std::string_view method = line.substr(0, space);
        const std::string_view target =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1, secondSpace - space - 1);
        const std::size_t question = target.find('?');
        const std::string_view path = target.substr(0, question);
        const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
        const std::optional<std::string> code = QueryValue(query, "code");
        const std::optional<std::string> error = QueryValue(query, "error");
        if (method != "GET" || path != "/" || (!code && !error)) {
            SendAllWithin(accepted, Page(404, "Not found", "This address only takes the sign-in's answer."), wake,
                          requestDeadline);
            continue;
        }
        std::string_view title = "Signed in";
        std::string_view text = "You are signed in. You can close this page and return to Quillpost.";
        Result<std::string, RedirectFailure> result = code.value_or("");
        if (QueryValue(query, "state").value_or("") != expectedState || expectedState.empty()) {
            result = Failed{
                "the browser came back with an answer that does not belong to this sign-in (wrong state); "
                "nothing was used.",
                RedirectFailure::WrongState};
            title = "Sign-in not used";
            text =
                "This answer does not belong to the sign-in that Quillpost started, so it was not used. "
                "Return to Quillpost and sign in again.";
        } else if (error) {
            std::string why = *error;
            const std::string description = QueryValue(query, "error_description").value_or("");
            if (!description.empty()) why += ": " + description.substr(0, 300);
            result = Failed{"the identity provider did not sign you in (" + why + ").", RedirectFailure::Refused};
            title = "Sign-in not completed";
            text = "The sign-in was not completed. Return to Quillpost to try again.";
        }
        SendAllWithin(accepted, Page(200, title, text), wake, requestDeadline);
        return result;
    }
}

}  // namespace quillpost
