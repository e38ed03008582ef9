#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillpost {

// What a later start of the program asks of the running one.
struct ActivationRequest {
    // The desktop's launch id of the later start ("..._TIME<server time>" on X11),
    // handed on so that the window manager lets the running window take the focus.
    // Printable ASCII without blanks, at most kMaxStartupIdLength bytes; may be empty.
    std::string startupId;
};
inline constexpr std::size_t kMaxStartupIdLength = 256;

// Called on the listener's own thread, one request at a time; returns true once
// the running window came forward.
using ActivationHandler = std::function<bool(const ActivationRequest&)>;

// The program's single-instance marker for the current user, and the line by
// which a later start asks the running instance to come forward. On POSIX a
// lock file and a local socket in a private folder; on Windows a named mutex of
// the user's session and a named pipe only the user can open.
class SingleInstance {
public:
    enum class Role {
        First,        // this process holds the marker
        Second,       // another process of the same user holds it
        Unavailable,  // no marker could be made (the program runs without one)
    };

    // Claims the marker called `name` ("[A-Za-z0-9._-]+"). folder (POSIX only):
    // where the marker lives, made private (0700) if missing and refused unless it
    // is the user's own and private; empty: $XDG_RUNTIME_DIR/quillpost, else
    // /tmp/quillpost-<uid>, else (another user took that name) the quillpost
    // folder in the user's cache folder.
    explicit SingleInstance(const std::string& name, const std::string& folder = {});
    // Stops listening and gives the marker up.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role CurrentRole() const { return role_; }
    // Unavailable only: why, for the user (may be empty).
    const std::string& Problem() const { return problem_; }

    // First only: answers later starts of the same user, on a thread of its own,
    // until this object ends. False when it cannot listen.
    bool Listen(ActivationHandler handler);

    // Second only: asks the running instance to come forward. Keeps trying while
    // it is not yet listening (it may still be starting); true once it answered
    // that its window came forward, false when nothing did within the timeout.
    bool AskToComeForward(const ActivationRequest& request, std::chrono::milliseconds timeout);

    struct Impl;

private:
    enum class AskOutcome { CameForward, Declined, NotListening };
    // One try at the running instance, on this system's own channel.
    AskOutcome AskOnce(const ActivationRequest& request, std::chrono::steady_clock::time_point deadline) const;

    Role role_ = Role::Unavailable;
    std::string problem_;
    std::unique_ptr<Impl> impl_;
};

// The request line and its parts, shared by both systems' implementations.
std::string ActivationRequestLine(const ActivationRequest& request);
// The request a line holds ("ACTIVATE <id>" with or without the id, no newline);
// false when the line is not one.
bool ParseActivationRequest(const std::string& line, ActivationRequest& request);
bool IsValidStartupId(const std::string& id);
bool IsValidInstanceName(const std::string& name);
inline constexpr char kActivationAnswerYes[] = "OK\n";
inline constexpr char kActivationAnswerNo[] = "NO\n";

}  // namespace quillpost
