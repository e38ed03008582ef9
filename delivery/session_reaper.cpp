#include "delivery/session_reaper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quillpost {
namespace {

class SessionReaper {
public:
    ~SessionReaper() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void Adopt(std::jthread session) {
        if (!session.joinable()) return;
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(session));
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
        changed_.notify_all();
    }

    void JoinAll() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.empty() && !joining_; });
    }

private:
    // Joins one session after another; the queue is drained before the reaper ends.
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            std::jthread session = std::move(waiting_.front());
            waiting_.pop_front();
            joining_ = true;
            lock.unlock();
            session.join();
            lock.lock();
            joining_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::jthread> waiting_;
    bool joining_ = false;
    bool ending_ = false;
    std::thread worker_;
};

SessionReaper& Reaper() {
    static SessionReaper reaper;
    return reaper;
}

}  // namespace

void HandToReaper(std::jthread session) { Reaper().Adopt(std::move(session)); }

void JoinHandedSessions() { Reaper().JoinAll(); }

}  // namespace quillpost
