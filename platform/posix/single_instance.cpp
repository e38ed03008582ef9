#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/result.h"
#include "platform/socket.h"
#include "platform/user_folders.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connected later start may take to send its request.
constexpr std::chrono::milliseconds kRequestTime{2000};
// ReadLine applies this while no newline has come, so a peer that never sends one can't make the
// line grow without end.
constexpr std::size_t kMaxLine = 64 + kMaxStartupIdLength;

// Owns one file descriptor, with -1 for none. Moving leaves the source at -1, so a descriptor is
// closed by one owner only.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The folder exists (made 0700 when missing), is a folder and not a link to one,
// belongs to the user and is closed to everyone else.
bool IsPrivateFolder(const std::string& folder) {
    // EEXIST is accepted because an earlier or simultaneous start may have made the folder; the
    // checks below then judge whatever is there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The first private folder of the user's own among the places the marker may
// live; the failure names the places tried when there is none.
Result<std::string> ChooseFolder(const std::string& folder) {
    if (!folder.empty()) {
        if (IsPrivateFolder(folder)) return folder;
        return Failure<>{folder + " is not a private folder of the user's own"};
    }
    std::vector<std::string> places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        places.push_back(std::string(runtime) + "/quillpost");
    }
    places.push_back("/tmp/quillpost-" + std::to_string(::geteuid()));
    std::string tried;
    for (const std::string& place : places) {
        if (IsPrivateFolder(place)) return place;
        tried += (tried.empty() ? "" : ", ") + place;
    }
    // Any local user can take the name in /tmp first; the cache folder is the user's alone.
    if (const std::optional<std::string> cache = UserCacheFolder()) {
        CreateFolders(cache->substr(0, cache->size() - 1), 0700);
        if (IsPrivateFolder(*cache + "quillpost")) return *cache + "quillpost";
        tried += ", " + *cache + "quillpost";
    }
    return Failure<>{"none of " + tried + " is a private folder of the user's own"};
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with Linux's 108-byte sun_path, 107
    // characters fit and 108 do not.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

// Rounds up, so 0.4 ms left waits 1 ms instead of giving up early. A past deadline gives 0,
// because poll takes a negative timeout to mean no limit.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for the descriptor until the deadline; false when it ran out or failed.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0) return true;
        // After a signal the loop works out the remaining time anew, so interruptions don't push
        // the deadline back.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The line a peer sends, up to its newline; false on a timeout, an early end or
// a line too long to be a request.
bool ReadLine(int fd, Clock::time_point deadline, std::string& line, const WakeSignal* wake) {
    line.clear();
    char buffer[128];
    for (;;) {
        if (wake) {
            if (WaitOnSocket(fd, SocketWait::Readable, MillisecondsUntil(deadline), *wake) != WaitOutcome::Ready)
                return false;
        } else if (!WaitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const Transfer got = ReceiveSome(fd, buffer, sizeof(buffer));
        if (got.bytes == 0) return false;
        if (got.bytes < 0) {
            if (got.wouldBlock || got.interrupted) continue;
            return false;
        }
        line.append(buffer, static_cast<std::size_t>(got.bytes));
        if (const auto end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return true;
        }
        if (line.size() > kMaxLine) return false;
    }
}

bool WriteAll(int fd, const std::string& text, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const Transfer put = SendSome(fd, text.data() + sent, text.size() - sent);
        if (put.bytes > 0) {
            sent += static_cast<std::size_t>(put.bytes);
        } else if (!(put.wouldBlock || put.interrupted) || !WaitFor(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct SingleInstance::Impl {
    std::string socketPath;
    Descriptor lock;
    Descriptor listener;
    bool bound = false;
    WakeSignal stop;
    ActivationHandler handler;
    std::thread thread;

    // The thread has to end before the members it uses are destroyed. The lock is released with
    // those members, after this body has run.
    ~Impl() {
        if (thread.joinable()) {
            stop.Raise();
            thread.join();
        }
        // Removed while the lock is still held, so no new listener's socket goes with it.
        if (bound) ::unlink(socketPath.c_str());
    }

    void Serve() {
        for (;;) {
            const WaitOutcome outcome = WaitOnSocket(listener.get(), SocketWait::Readable, -1, stop);
            if (outcome == WaitOutcome::Woken) return;
            if (outcome == WaitOutcome::Interrupted) continue;
            if (outcome != WaitOutcome::Ready) return;
            Descriptor client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // Clients are served one at a time. A failed accept, say because the client has
            // already gone, just leads back to waiting.
            if (client) Answer(client.get());
        }
    }

    // One request: from another user it gets no answer at all.
    void Answer(int client) {
        if (!PeerIsUser(client)) return;
        const auto deadline = Clock::now() + kRequestTime;
        std::string line;
        ActivationRequest request;
        if (!ReadLine(client, deadline, line, &stop) || !ParseActivationRequest(line, request)) return;
        // Runs on the listener thread, and ~Impl waits for it to return, so the handler must not
        // destroy the SingleInstance.
        const bool cameForward = handler(request);
        // The answer gets a new deadline, since the handler may have used up the first one.
        WriteAll(client, cameForward ? kActivationAnswerYes : kActivationAnswerNo, Clock::now() + kRequestTime);
    }

    AskOutcome AskOnce(const ActivationRequest& request, Clock::time_point deadline) const {
        struct stat info {};
        if (::lstat(socketPath.c_str(), &info) != 0) return AskOutcome::NotListening;
        // Only the user's own socket is spoken to.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return AskOutcome::Declined;
        sockaddr_un address{};
        if (!SocketAddress(socketPath, address)) return AskOutcome::Declined;
        Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) return AskOutcome::Declined;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            // Refused: a socket left by an instance that ended; busy: its queue is full.
            return errno == ECONNREFUSED || errno == EAGAIN || errno == ENOENT ? AskOutcome::NotListening
                                                                               : AskOutcome::Declined;
        }
        if (!PeerIsUser(socket.get())) return AskOutcome::Declined;
        if (!WriteAll(socket.get(), ActivationRequestLine(request), deadline)) return AskOutcome::Declined;
        std::string answer;
        if (!ReadLine(socket.get(), deadline, answer, nullptr)) return AskOutcome::Declined;
        return answer + "\n" == kActivationAnswerYes ? AskOutcome::CameForward : AskOutcome::Declined;
    }
};

SingleInstance::SingleInstance(const std::string& name, const std::string& folder) {
    if (!IsValidInstanceName(name)) return;
    Result<std::string> chosen = ChooseFolder(folder);
    if (!chosen) {
        problem_ = std::move(chosen).error().text;
        return;
    }
    const std::string& place = *chosen;
    auto impl = std::make_unique<Impl>();
    impl->socketPath = place + "/" + name + ".socket";
    const std::string lockPath = place + "/" + name + ".lock";
    problem_ = "cannot lock " + lockPath;
    impl->lock = Descriptor(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!impl->lock) return;
    struct stat info {};
    if (::fstat(impl->lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
    // The kernel drops the lock when the holder ends however it ends, so a crash
    // leaves no marker behind, and of two starts at once exactly one gets it.
    while (::flock(impl->lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            impl->lock.Reset();
            problem_.clear();
            role_ = Role::Second;
            impl_ = std::move(impl);
        }
        return;
    }
    problem_.clear();
    role_ = Role::First;
    impl_ = std::move(impl);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen(ActivationHandler handler) {
    if (role_ != Role::First || !handler || impl_->thread.joinable()) return false;
    sockaddr_un address{};
    if (!SocketAddress(impl_->socketPath, address)) return false;
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return false;
    // Whatever is there is left by an instance that ended: this process holds the lock.
    ::unlink(impl_->socketPath.c_str());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
    // Set before the steps that can still fail, so ~Impl also removes the socket file after a
    // failed chmod or listen.
    impl_->bound = true;
    // The mode is narrowed before listen, as no connection can succeed until then.
    if (::chmod(impl_->socketPath.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) return false;
    impl_->listener = std::move(listener);
    impl_->handler = std::move(handler);
    // Started last, because Serve reads listener and handler without a lock. The bare Impl pointer
    // stays valid for the thread, as ~Impl joins it.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
    return true;
}

// Needs role First or Second; without one of them impl_ is null.
SingleInstance::AskOutcome SingleInstance::AskOnce(const ActivationRequest& request, Clock::time_point deadline) const {
    return impl_->AskOnce(request, deadline);
}

}  // namespace quillpost
