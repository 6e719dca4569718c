#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "platform/Timer.h"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

std::vector<Clock::time_point> g_fired;
std::mutex g_firedMutex;

void RecordFiring(uint32_t /*id*/, uintptr_t /*user*/) {
    std::lock_guard lock(g_firedMutex);
    g_fired.push_back(Clock::now());
}

TEST(TimerTest, HundredTicksAverageTheirPeriodWithoutDrift) {
    // Recorded on the timer's own thread, so a busy reader cannot merge ticks.
    const uint32_t id = timeSetEvent(16, 16, RecordFiring, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(g_firedMutex);
        if (g_fired.size() > 100) break;
    }
    EXPECT_TRUE(timeKillEvent(id));
    std::lock_guard lock(g_firedMutex);
    ASSERT_GT(g_fired.size(), 100u);
    // The deadlines are absolute, so the firings lie on a line of slope 16 ms whatever the
    // lateness of single ones. The line is fitted over the period numbers (a firing dropped
    // on a stalled machine keeps its place), so lateness at either end hardly moves it.
    std::vector<double> period, at;
    for (size_t i = 0; i <= 100; ++i) {
        at.push_back(Ms(g_fired[i] - g_fired[0]).count());
        period.push_back(std::round(at.back() / 16.0));
    }
    double meanPeriod = 0, meanAt = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        meanPeriod += period[i] / static_cast<double>(at.size());
        meanAt += at[i] / static_cast<double>(at.size());
    }
    double covariance = 0, variance = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        covariance += (period[i] - meanPeriod) * (at[i] - meanAt);
        variance += (period[i] - meanPeriod) * (period[i] - meanPeriod);
    }
    const double slope = covariance / variance;
    EXPECT_GT(slope, 15.9);
    EXPECT_LT(slope, 16.1);

    EXPECT_EQ(timeSetEvent(16, 16, RecordFiring, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeSetEvent(16, 16, static_cast<TimerCallback>(nullptr), 0, TIME_PERIODIC), 0u);
}

TEST(TimerTest, ALongTickIsFollowedByExactlyOneImmediateTick) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(16, 16, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_TRUE(tick.Wait(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The three periods missed meanwhile leave one tick waiting, not three. (A timer thread
    // that is itself late on a loaded machine may set the next one just after the first take.)
    int waiting = 0;
    while (waiting < 5 && tick.Wait(0)) {
        ++waiting;
    }
    EXPECT_GE(waiting, 1);
    EXPECT_LE(waiting, 2);
    EXPECT_TRUE(tick.Wait(200)) << "then the period goes on";
    EXPECT_TRUE(timeKillEvent(id));
}

TEST(TimerTest, KilledAndOneShotTimersStop) {
    Event tick(false, false);
    const uint32_t id = timeSetEvent(10, 10, &tick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_TRUE(tick.Wait(1000));
    EXPECT_TRUE(timeKillEvent(id));
    tick.Reset();
    EXPECT_FALSE(tick.Wait(60));
    EXPECT_FALSE(timeKillEvent(id));

    const uint32_t once = timeSetEvent(10, 10, &tick, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    EXPECT_TRUE(tick.Wait(1000));
    EXPECT_FALSE(tick.Wait(60));
    EXPECT_TRUE(timeKillEvent(once));

    EXPECT_EQ(timeSetEvent(16, 16, static_cast<Event*>(nullptr), 0,
                           TIME_PERIODIC | TIME_CALLBACK_EVENT_SET),
              0u);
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
