#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "platform/Timer.h"
#include "support/ManualTimerClock.h"

using namespace platform;

namespace {

// Generous: a loaded machine may take its time to run a timer's thread.
constexpr auto kLimit = std::chrono::seconds(30);
constexpr uint32_t kLimitMs = 30'000;

void CountFiring(uint32_t /*id*/, uintptr_t user) {
    ++*reinterpret_cast<std::atomic<int>*>(user);
}

// Kills the timer when the test ends, however it ends: before the clock it keeps goes.
struct KillAtEnd {
    uint32_t id;
    ~KillAtEnd() { timeKillEvent(id); }
};

// The test moves the timer's clock and, after each step, waits until the timer waits again.
// The deadlines keep to start + n × period however late the thread looks at the clock, and
// periods missed while it could not run give one firing, not a burst.
TEST(TimerTest, DeadlinesKeepToThePeriodAndMissedPeriodsGiveOneFiring) {
    ManualTimerClock clock;
    std::atomic<int> fired{0};
    const uint32_t id =
        timeSetEvent(16, 16, CountFiring, reinterpret_cast<uintptr_t>(&fired), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    const KillAtEnd killer{id};
    ASSERT_TRUE(clock.WaitForTimersToWait(1, kLimit)) << "the timer did not start";
    struct Step {
        const char* what;
        int advanceMs;
        int firings;         // in all, after the step
        int nextDeadlineMs;  // since the timer started
    };
    const Step steps[] = {
        {"short of the first deadline", 15, 0, 16},
        {"on the deadline", 1, 1, 32},
        {"4 ms late: the next deadline stays", 20, 2, 48},
        {"on the deadline again", 12, 3, 64},
        {"three periods missed", 50, 4, 112},
        {"back on the period", 14, 5, 128},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.Advance(std::chrono::milliseconds(step.advanceMs));
        ASSERT_TRUE(clock.WaitForTimersToWait(1, kLimit)) << "the timer did not wait again";
        EXPECT_EQ(fired, step.firings);
        EXPECT_EQ(clock.Deadlines(), std::vector<std::chrono::milliseconds>{
                                         std::chrono::milliseconds(step.nextDeadlineMs)});
    }
    EXPECT_TRUE(timeKillEvent(id));

    EXPECT_EQ(timeSetEvent(16, 16, CountFiring, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeSetEvent(16, 16, static_cast<TimerCallback>(nullptr), 0, TIME_PERIODIC), 0u);
}

TEST(TimerTest, KilledAndOneShotTimersStop) {
    ManualTimerClock clock;
    Event tick(false, false);
    const uint32_t id = timeSetEvent(10, 10, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    const KillAtEnd killer{id};
    ASSERT_TRUE(clock.WaitForTimersToWait(1, kLimit)) << "the timer did not start";
    clock.Advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(tick.Wait(kLimitMs)) << "the period passed without its tick";
    ASSERT_TRUE(clock.WaitForTimersToWait(1, kLimit)) << "the timer did not wait again";
    EXPECT_TRUE(timeKillEvent(id));
    EXPECT_TRUE(clock.Deadlines().empty()) << "the killed timer still waits";
    clock.Advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(tick.Wait(0)) << "the killed timer ticked";
    EXPECT_FALSE(timeKillEvent(id));

    const uint64_t waitsBefore = clock.WaitsBegun();
    const uint32_t once = timeSetEvent(10, 10, &tick, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(once, 0u);
    const KillAtEnd onceKiller{once};
    ASSERT_TRUE(clock.WaitForTimersToWait(1, kLimit)) << "the one-shot timer did not start";
    clock.Advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(tick.Wait(kLimitMs)) << "the one-shot timer did not tick";
    // The kill waits for its thread, which has ended after its one tick.
    EXPECT_TRUE(timeKillEvent(once));
    EXPECT_EQ(clock.WaitsBegun() - waitsBefore, 1u)
        << "the one-shot timer waited for a second tick";
    EXPECT_FALSE(tick.Wait(0));

    EXPECT_EQ(timeSetEvent(16, 16, static_cast<Event*>(nullptr), 0,
                           TIME_PERIODIC | TIME_CALLBACK_EVENT_SET),
              0u);
    EXPECT_EQ(timeSetEvent(0, 0, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
}

// The clock the program's timers keep: a periodic timer ticks again and again, a one-shot once
// (its period's length is the benchmark's to measure).
TEST(TimerTest, OnTheSteadyClockTimersTick) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(10, 10, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(tick.Wait(kLimitMs)) << "no first tick";
    EXPECT_TRUE(tick.Wait(kLimitMs)) << "no second tick";
    EXPECT_TRUE(timeKillEvent(id));

    const uint32_t once = timeSetEvent(10, 10, &tick, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(once, 0u);
    EXPECT_TRUE(tick.Wait(kLimitMs)) << "the one-shot timer did not tick";
    EXPECT_TRUE(timeKillEvent(once));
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
    std::thread t([&] { other = cs.TryEnter(); });
    t.join();
    EXPECT_FALSE(other);
    cs.Leave();
    cs.Leave();
}

}  // namespace
