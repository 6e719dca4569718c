/*
 * Implements the events over one process-wide state: a single mutex guards every event's flag and
 * waiter count, and one condition variable is broadcast on every change, so each waiter rechecks
 * its whole list after any wake. WaitForAnyEvent moves a thread between blocked and busy.
 * WaitEventsSettled and BlockedWaiterCount read those counters for tests, and constructors
 * register each event so the settle check can scan them all.
 */
#include "platform/dsound/SoundEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct EventState {
    std::mutex mutex;
    std::condition_variable changed;
    int blocked = 0;  // threads inside a wait
    int busy = 0;     // threads that took an event and have not waited again
    std::vector<SoundEvent*> events;
};

// A function-local static, so the state exists before any event constructed during static
// initialisation uses it.
EventState& State() {
    static EventState state;
    return state;
}

// A thread that took an event counts as busy until its next wait or its end.
struct BusyMark {
    bool busy = false;
    ~BusyMark() {
        if (!busy) return;
        EventState& s = State();
        std::lock_guard lock(s.mutex);
        --s.busy;
        s.changed.notify_all();
    }
};

// Its destructor runs at thread exit, so a thread that took an event and ends without waiting
// again stops counting as busy.
thread_local BusyMark t_busy;

}  // namespace

SoundEvent::SoundEvent(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet) {
    std::lock_guard lock(State().mutex);
    State().events.push_back(this);
}

SoundEvent::~SoundEvent() {
    std::lock_guard lock(State().mutex);
    std::erase(State().events, this);
}

void SoundEvent::Set() {
    EventState& s = State();
    std::lock_guard lock(s.mutex);
    m_set = true;
    s.changed.notify_all();
}

void SoundEvent::Reset() {
    std::lock_guard lock(State().mutex);
    m_set = false;
}

bool SoundEvent::IsSet() const {
    std::lock_guard lock(State().mutex);
    return m_set;
}

uint32_t WaitForAnyEvent(std::initializer_list<SoundEvent*> events, uint32_t milliseconds) {
    if (events.size() == 0) return kWaitFailed;
    for (SoundEvent* e : events)
        if (!e) return kWaitFailed;
    EventState& s = State();
    std::unique_lock lock(s.mutex);
    // Entering a wait ends the busy period that the previous successful wait began.
    if (t_busy.busy) {
        t_busy.busy = false;
        --s.busy;
    }
    // The deadline is fixed once, so wake-ups that find nothing set do not extend the time-out;
    // with kInfinite it is never used.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        uint32_t index = 0;
        for (SoundEvent* e : events) {
            if (e->m_set) {
                // The first set event in list order wins; an auto-reset event is cleared here
                // under the lock, so only one waiter takes each signal.
                if (!e->m_manualReset) e->m_set = false;
                t_busy.busy = true;
                ++s.busy;
                s.changed.notify_all();
                return kWaitObject0 + index;
            }
            ++index;
        }
        for (SoundEvent* e : events) ++e->m_waiters;
        ++s.blocked;
        s.changed.notify_all();
        bool timedOut = false;
        if (milliseconds == kInfinite) {
            s.changed.wait(lock);
        } else {
            timedOut = s.changed.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        --s.blocked;
        for (SoundEvent* e : events) --e->m_waiters;
        // A time-out that races with a Set loops back and takes the event instead of reporting
        // kWaitTimeout.
        if (timedOut) {
            for (SoundEvent* e : events)
                if (e->m_set) timedOut = false;
            if (timedOut) {
                s.changed.notify_all();
                return kWaitTimeout;
            }
        }
    }
}

bool WaitEventsSettled(uint32_t milliseconds) {
    EventState& s = State();
    std::unique_lock lock(s.mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // A blocked thread whose event is set has not woken yet.
        bool pending = s.busy - (t_busy.busy ? 1 : 0) > 0;  // the caller itself is not waited for
        for (const SoundEvent* e : s.events)
            if (e->m_set && e->m_waiters > 0) pending = true;
        if (!pending) return true;
        if (s.changed.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

int BlockedWaiterCount() {
    std::lock_guard lock(State().mutex);
    return State().blocked;
}

}  // namespace platform
