// The time the multimedia timers keep: the steady clock, or in a test a clock the test moves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class TimerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TimerClock() = default;

    virtual TimePoint Now() = 0;
    // On a timer's thread, `lock` (the timer's own, held) and `wake` (notified under it when the
    // timer is stopped): blocks until `deadline` has come or `stopped` holds. Whether stopped.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           TimePoint deadline, const std::function<bool()>& stopped) = 0;

    // The steady clock, which the timers keep unless a test gives them another.
    static TimerClock& Steady();
};

}  // namespace platform
