// Events with Windows semantics (auto-reset or manual-reset), waits with time-outs, and the
// main thread's wake-up that MsgWaitForMultipleObjects sleeps on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

class Event {
public:
    // An auto-reset event releases one wait and clears itself; a manual-reset one stays set.
    Event(bool manualReset, bool initialState);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time-out (an auto-reset event is then cleared).
    bool Wait(uint32_t timeoutMs);
    bool IsManualReset() const { return m_manualReset; }

    // While the main thread waits for this event in MsgWaitForMultipleObjects, Set wakes it.
    void AttachMainWaiter() { m_mainWaiters.fetch_add(1); }
    void DetachMainWaiter() { m_mainWaiters.fetch_sub(1); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_manualReset;
    bool m_signalled;
    std::atomic<int> m_mainWaiters{0};
};

uint32_t WaitForSingleObject(Event& event, uint32_t timeoutMs);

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
