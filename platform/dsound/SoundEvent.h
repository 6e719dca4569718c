// Auto- and manual-reset events with a wait for any of several, the way the sound threads use
// Windows events. All events share one lock, so a wait on several never misses a signal.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace platform {

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr uint32_t kInfinite = 0xFFFFFFFF;

class SoundEvent {
public:
    explicit SoundEvent(bool manualReset = false, bool initiallySet = false);
    ~SoundEvent();
    SoundEvent(const SoundEvent&) = delete;
    SoundEvent& operator=(const SoundEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

private:
    friend uint32_t WaitForAnyEvent(std::initializer_list<SoundEvent*>, uint32_t);
    friend bool WaitEventsSettled(uint32_t);

    bool m_manualReset;
    bool m_set;
    int m_waiters = 0;  // threads blocked on this event now
};

// Waits until one of the events is set and returns kWaitObject0 + its index (an auto-reset
// event is cleared by the wait), or kWaitTimeout; kWaitFailed for an empty or null list.
uint32_t WaitForAnyEvent(std::initializer_list<SoundEvent*> events, uint32_t milliseconds);

// For offline tests: waits until every thread woken by an event has gone back to waiting (or
// ended) and no blocked thread has a set event left to take. False after the time-out.
bool WaitEventsSettled(uint32_t milliseconds);
// For offline tests: the number of threads blocked in WaitForAnyEvent now.
int BlockedWaiterCount();

}  // namespace platform
