#include "platform/stop_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

namespace quillpost {
namespace {

// A fixture's source: GCC 12 takes a local std::stop_source for uninitialized at -Og.
class StopGuardTest : public ::testing::Test {
protected:
    std::stop_source source_;
};

TEST_F(StopGuardTest, CallsOnceOnTheRequestingThreadOrAtOnceWhenAlreadyRequested) {
    std::thread::id caller;
    int calls = 0;
    {
        const StopGuard guard(source_.get_token(), [&] {
            caller = std::this_thread::get_id();
            ++calls;
        });
        EXPECT_EQ(calls, 0);
        std::thread requester([&] {
            source_.request_stop();
            EXPECT_EQ(caller, std::this_thread::get_id());
        });
        requester.join();
        source_.request_stop();
        EXPECT_EQ(calls, 1);
    }
    const StopGuard late(source_.get_token(), [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    const StopGuard never(std::stop_token(), [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(StopGuardTest, AfterItsDestructionNothingIsCalledEvenWhenTheSourceOutlivesIt) {
    std::atomic<int> calls = 0;
    for (int i = 0; i < 100; ++i) StopGuard guard(source_.get_token(), [&] { ++calls; });
    source_.request_stop();
    EXPECT_EQ(calls, 0);
}

// The request and the guard's end race on two threads, in either order and
// overlapping: the destructor must never hang, onStop runs at most once and
// never once the destructor has returned, and a stop the guard saw whole was
// called.
TEST(StopGuard, RequestRacingTheDestructionNeverHangsNorCallsLate) {
    for (int round = 0; round < 2000; ++round) {
        std::stop_source source;
        std::atomic<int> calls = 0;
        std::atomic<bool> destroyed = false;
        std::atomic<bool> calledLate = false;
        auto guard = std::make_unique<StopGuard>(source.get_token(), [&] {
            if (destroyed) calledLate = true;
            // Long enough now and then that the destructor meets a running call.
            if (round % 3 == 0) std::this_thread::yield();
            ++calls;
        });
        std::atomic<bool> go = false;
        std::jthread requester([&] {
            while (!go) {
            }
            for (int spin = 0; spin < round % 50; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
            source.request_stop();
        });
        go = true;
        for (int spin = 0; spin < (round / 50) % 50; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
        guard.reset();
        destroyed = true;
        requester.join();
        ASSERT_LE(calls, 1) << "round " << round;
        ASSERT_FALSE(calledLate) << "round " << round;
    }
}

// A session's thread ends its guard while the thread object's destruction requests the stop.
TEST(StopGuard, AThreadsOwnGuardAndItsStopOnDestructionRace) {
    for (int round = 0; round < 1000; ++round) {
        std::atomic<int> calls = 0;
        {
            std::jthread session([&calls](std::stop_token stop) {
                const StopGuard guard(stop, [&calls] { ++calls; });
                std::this_thread::yield();
            });
        }
        ASSERT_LE(calls, 1);
    }
}

}  // namespace
}  // namespace quillpost
