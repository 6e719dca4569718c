#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Event.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// Generous: a loaded machine may take its time to run the threads.
constexpr uint32_t kLimitMs = 60'000;

void WaitUntilBlocked(int threads) {
    const uint32_t start = timeGetTime();
    while (BlockedWaiterCount() < threads && timeGetTime() - start < kLimitMs) Sleep(1);
    ASSERT_EQ(BlockedWaiterCount(), threads) << "the threads did not all block";
}

}  // namespace

// A thread asleep on one event is not woken by what happens to others (another thread blocking
// on one and being released, sets, resets and polls); it wakes once, for its own event.
TEST(EventTest, SetWakesOnlyTheThreadsWaitingForThatEvent) {
    Event mine, other, polled(true);
    const uint64_t before = WakeUpCount();
    std::thread sleeper([&] { EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0); });
    std::thread released([&] { EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0); });
    WaitUntilBlocked(2);
    other.Set();
    released.join();
    for (int i = 0; i < 100; ++i) {
        polled.Set();
        EXPECT_EQ(WaitForAnyEvent({&polled}, 0), WAIT_OBJECT_0);
        polled.Reset();
        EXPECT_EQ(WaitForAnyEvent({&polled}, 0), WAIT_TIMEOUT);
    }
    mine.Set();
    sleeper.join();
    EXPECT_EQ(WakeUpCount() - before, 2u) << "the sleeper woke for other events";
    EXPECT_TRUE(WaitEventsSettled(kLimitMs));
}

// The wait semantics the sleepers must keep: an auto-reset event releases one waiter and clears
// itself, a manual-reset one releases all and stays set; a wait on several takes the first set.
TEST(EventTest, AutoResetReleasesOneWaiterManualResetReleasesAll) {
    Event automatic, manual(true), never;
    std::atomic<int> released{0};
    auto waitFor = [&](Event& e) {
        return std::thread([&] {
            EXPECT_EQ(WaitForAnyEvent({&never, &e}, INFINITE), WAIT_OBJECT_0 + 1);
            ++released;
        });
    };
    std::thread a = waitFor(automatic), b = waitFor(automatic);
    WaitUntilBlocked(2);
    automatic.Set();
    while (released == 0) std::this_thread::yield();
    EXPECT_FALSE(automatic.IsSet());
    EXPECT_EQ(released, 1);
    automatic.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);

    std::thread c = waitFor(manual), d = waitFor(manual);
    WaitUntilBlocked(2);
    manual.Set();
    c.join();
    d.join();
    EXPECT_EQ(released, 4);
    EXPECT_TRUE(manual.IsSet());
    EXPECT_EQ(WaitForAnyEvent({&never, &manual}, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForAnyEvent({&never}, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(WaitEventsSettled(kLimitMs));
}
