/*
 * Tests a timer and thread layer with Windows-style calls: timeSetEvent sets an Event each period
 * or once until timeKillEvent stops it, and Event, Thread and CriticalSection are each tested
 * alone, with timeouts in milliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Thread.h"
#include "platform/Timer.h"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

TEST(TimerTest, HundredTicksAverageTheirPeriodWithoutDrift) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(16, 16, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    // The first tick is waited for before the clock starts, so the timer's start-up does not count
    // toward the mean.
    ASSERT_TRUE(tick.Wait(1000));
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(tick.Wait(1000));
    }
    // For example, 100 ticks over 1600 ms give a mean of 16.0, inside the 15.5 to 17 window.
    const double mean = Ms(Clock::now() - start).count() / 100.0;
    EXPECT_TRUE(timeKillEvent(id));
    EXPECT_GT(mean, 15.5);
    EXPECT_LT(mean, 17.0);
}

TEST(TimerTest, ALongTickIsFollowedByExactlyOneImmediateTick) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(16, 16, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_TRUE(tick.Wait(1000));
    // 50 ms spans about three 16 ms periods; the event, set again while still set, holds them as
    // one waiting tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(tick.Wait(0)) << "the ticks missed meanwhile leave one tick waiting";
    EXPECT_FALSE(tick.Wait(0)) << "and only one";
    EXPECT_TRUE(tick.Wait(200)) << "then the period goes on";
    EXPECT_TRUE(timeKillEvent(id));
}

TEST(TimerTest, KilledAndOneShotTimersStop) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(10, 10, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_TRUE(tick.Wait(1000));
    EXPECT_TRUE(timeKillEvent(id));
    // Clears a tick that may have come before the kill, so the 60 ms wait sees only later ticks.
    tick.Reset();
    EXPECT_FALSE(tick.Wait(60));
    EXPECT_FALSE(timeKillEvent(id));

    const uint32_t once = timeSetEvent(10, 10, &tick, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    EXPECT_TRUE(tick.Wait(1000));
    // A one-shot timer sets the event once, yet its id can still be killed afterwards.
    EXPECT_FALSE(tick.Wait(60));
    EXPECT_TRUE(timeKillEvent(once));

    // With no event to set, no timer is made and 0 comes back.
    EXPECT_EQ(timeSetEvent(16, 16, nullptr, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
}

TEST(EventTest, ManualResetReleasesEveryWaiterUntilReset) {
    Event gate(true, false);
    int released = 0;
    std::mutex m;
    std::thread a([&] {
        if (gate.Wait(2000)) {
            std::lock_guard lock(m);
            ++released;
        }
    });
    std::thread b([&] {
        if (gate.Wait(2000)) {
            std::lock_guard lock(m);
            ++released;
        }
    });
    // Gives both threads time to be waiting when the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(gate.Wait(0));
    gate.Reset();
    EXPECT_EQ(WaitForSingleObject(gate, 10), WAIT_TIMEOUT);
}

TEST(ThreadTest, WaitWithTimeOutAndReentrantCriticalSection) {
    Event release(false, false);
    Thread worker;
    ASSERT_TRUE(worker.Start([&] { release.Wait(INFINITE); }));
    EXPECT_FALSE(worker.Start([] {}));
    EXPECT_FALSE(worker.Wait(20));
    EXPECT_TRUE(worker.IsRunning());
    release.Set();
    EXPECT_TRUE(worker.Wait(2000));
    EXPECT_FALSE(worker.IsRunning());

    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    bool other = true;
    // Another thread cannot enter while this one holds it, even though this thread entered twice.
    std::thread t([&] { other = cs.TryEnter(); });
    t.join();
    EXPECT_FALSE(other);
    cs.Leave();
    cs.Leave();
}

}  // namespace
