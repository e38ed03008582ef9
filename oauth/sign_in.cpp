#include "oauth/sign_in.h"

#include <condition_variable>
#include <mutex>

#include "oauth/loopback_redirect.h"
#include "oauth/pkce.h"

namespace quillpost {
namespace {

Failure<SignInEnd> Failed(std::string why) { return {std::move(why), SignInEnd::Failed}; }

Failure<SignInEnd> Cancelled() { return {"the sign-in was cancelled.", SignInEnd::Cancelled}; }

SignInResult FromTokenReply(const TokenReply& reply) {
    if (reply) return *reply;
    return Failed(reply.error().text + ".");
}

// False when the stop came first.
bool SleepFor(std::chrono::seconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

SignInResult SignInWithBrowser(const TokenClient& client, const std::string& loginHint,
                               const std::function<bool(const std::string& url)>& open, std::stop_token stop,
                               std::chrono::milliseconds timeout) {
    std::unique_ptr<LoopbackRedirect> redirect = LoopbackRedirect::Open();
    if (!redirect) return Failed("no local port could be opened for the browser to return to.");
    const PkcePair pkce = NewPkcePair();
    const std::string state = NewState();
    if (pkce.verifier.empty() || pkce.challenge.empty() || state.empty())
        return Failed("no random values could be made for the sign-in.");
    const std::string redirectUri = redirect->RedirectUri();
    if (!open(client.AuthorizeUrl(redirectUri, state, pkce.challenge, loginHint)))
        return Failed("no browser could be opened for the sign-in.");
    Result<std::string, RedirectFailure> answer = redirect->Wait(state, stop, timeout);
    if (!answer) {
        if (answer.error().cause == RedirectFailure::Cancelled) return Cancelled();
        return Failed(std::move(answer).error().text);
    }
    if (stop.stop_requested()) return Cancelled();
    SignInResult result = FromTokenReply(client.ExchangeCode(*answer, pkce.verifier, redirectUri, stop));
    if (stop.stop_requested()) return Cancelled();
    return result;
}

SignInResult SignInWithDevice(const TokenClient& client,
                              const std::function<void(const std::string& uri, const std::string& code)>& show,
                              std::stop_token stop) {
    const Result<TokenClient::DeviceStart> started = client.StartDevice(stop);
    if (stop.stop_requested()) return Cancelled();
    if (!started) return Failed(started.error().text + ".");
    const TokenClient::DeviceStart& start = *started;
    show(start.verificationUri, start.userCode);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(start.expiresIn);
    std::chrono::seconds interval(start.interval);
    for (;;) {
        // Never past the code's life: the last poll comes when it ends.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (!SleepFor(std::max(std::chrono::seconds(0), std::min(interval, left)), stop)) return Cancelled();
        const TokenReply reply = client.PollDevice(start.deviceCode, stop);
        if (stop.stop_requested()) return Cancelled();
        if (reply) return FromTokenReply(reply);
        const std::string& error = reply.error().cause.error;
        if (error == "authorization_pending") {
            // Still waiting for the user.
        } else if (error == "slow_down") {
            interval += std::chrono::seconds(5);
        } else if (error == "access_denied") {
            return Failed("the sign-in was declined at the identity provider.");
        } else if (error == "expired_token") {
            return Failed("the code expired before the sign-in was completed; sign in again.");
        } else {
            return Failed(reply.error().text + ".");
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Failed("the code expired before the sign-in was completed; sign in again.");
    }
}

}  // namespace quillpost
