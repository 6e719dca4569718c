// A clock for the multimedia timers that stands still until the test moves it on, and tells the
// test when a timer waits on it: a test gives the periods, and nothing else ticks meanwhile.
// Made, it is the clock of every timer started after it; it must outlive them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/TimerClock.h"

class ManualTimerClock final : public platform::TimerClock {
public:
    ManualTimerClock();
    ~ManualTimerClock() override;
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;

    TimePoint Now() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint deadline, const std::function<bool()>& stopped) override;

    // Moves the time on and wakes the timers whose deadline it reaches.
    void Advance(std::chrono::milliseconds by);
    // Waits, for `limit` at most, until `timers` timers wait for a deadline still to come (they
    // have done what the time so far asked of them); false when the limit passed first.
    bool WaitForTimersToWait(size_t timers, std::chrono::seconds limit);
    // How many timers wait for a deadline still to come.
    size_t TimersWaiting();
    // The deadlines the timers wait for, as time since the clock was made.
    std::vector<std::chrono::milliseconds> Deadlines();
    // How many waits the timers have begun since the clock was made.
    uint64_t WaitsBegun();

private:
    struct Waiter {
        uint64_t id;
        std::mutex* mutex;
        std::condition_variable* wake;
        TimePoint deadline;
    };

    // m_mutex held.
    size_t CountWaiting() const;

    const TimePoint m_start;
    // Read by the timers under their own lock: apart from m_mutex, which is never taken while a
    // timer's lock is held.
    std::atomic<TimePoint::rep> m_now;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Waiter> m_waiters;
    uint64_t m_nextId = 1;
    uint64_t m_waitsBegun = 0;
};
