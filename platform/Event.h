// Events with Windows semantics (auto-reset or manual-reset), waits on one or several with
// time-outs, and the main thread's wake-up that MsgWaitForMultipleObjects sleeps on. All events
// share one lock, so a wait on several never misses a signal; a Set wakes only the threads that
// wait for that event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace platform {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

class Event {
public:
    // An auto-reset event releases one wait and clears itself; a manual-reset one stays set.
    explicit Event(bool manualReset = false, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was set within the time-out (an auto-reset event is then cleared).
    bool Wait(uint32_t timeoutMs);
    bool IsManualReset() const { return m_manualReset; }

    // While the main thread waits for this event in MsgWaitForMultipleObjects, Set wakes it.
    void AttachMainWaiter();
    void DetachMainWaiter();

private:
    friend uint32_t WaitForAnyEvent(std::initializer_list<Event*>, uint32_t);
    friend bool WaitEventsSettled(uint32_t);

    const bool m_manualReset;
    bool m_set;
    std::vector<std::condition_variable*> m_sleepers;  // of the threads blocked on it now
    int m_mainWaiters = 0;  // main-thread message waits that include this event
};

uint32_t WaitForSingleObject(Event& event, uint32_t timeoutMs);

// Waits until one of the events is set and returns WAIT_OBJECT_0 + its index (an auto-reset
// event is cleared by the wait), or WAIT_TIMEOUT; WAIT_FAILED for an empty or null list.
uint32_t WaitForAnyEvent(std::initializer_list<Event*> events, uint32_t milliseconds);

// For offline tests: waits until every thread woken by an event has gone back to waiting (or
// ended) and no blocked thread has a set event left to take. False after the time-out.
bool WaitEventsSettled(uint32_t milliseconds);
// For offline tests: the number of threads blocked in WaitForAnyEvent now.
int BlockedWaiterCount();
// For tests: how many times threads blocked in WaitForAnyEvent have woken up so far.
uint64_t WakeUpCount();

// The main thread's sleep: a generation counter bumped by every wake. A waiter reads the
// generation, checks its conditions, then sleeps until the generation moves on, so a wake
// between the check and the sleep is never lost.
namespace wake {
uint64_t Generation();
void WakeMainThread();
// False when the time-out passed without a wake.
bool WaitForWake(uint64_t seenGeneration, uint32_t timeoutMs);
// Called by every wake besides the condition variable (the message layer uses it to interrupt
// a wait inside SDL). Null for none.
void SetWakeHook(void (*hook)());
}  // namespace wake

}  // namespace platform
