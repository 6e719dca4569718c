#include "platform/TimerClock.h"

namespace platform {

namespace {

class SteadyClock final : public TimerClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint deadline, const std::function<bool()>& stopped) override {
        return wake.wait_until(lock, deadline, stopped);
    }
};

}  // namespace

TimerClock& TimerClock::Steady() {
    // Never destroyed: a timer may still run while static objects go.
    static auto* clock = new SteadyClock;
    return *clock;
}

}  // namespace platform
