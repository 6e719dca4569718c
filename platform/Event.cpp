#include "platform/Event.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct EventState {
    std::mutex mutex;
    // Told of every change to the counts below, for WaitEventsSettled; costs nothing while no
    // one waits on it.
    std::condition_variable settled;
    int blocked = 0;  // threads inside a wait
    int busy = 0;     // threads that took an event and have not waited again
    uint64_t wakeUps = 0;
    std::vector<Event*> events;
};

EventState& State() {
    static EventState state;
    return state;
}

// Each blocked thread sleeps on its own condition variable, listed with every event it waits
// for, so a Set wakes only the threads that wait for that event.
thread_local std::condition_variable t_wakeUp;

// A thread that took an event counts as busy until its next wait or its end.
struct BusyMark {
    bool busy = false;
    ~BusyMark() {
        if (!busy) return;
        EventState& s = State();
        std::lock_guard lock(s.mutex);
        --s.busy;
        s.settled.notify_all();
    }
};

thread_local BusyMark t_busy;

}  // namespace

Event::Event(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_set(initialState) {
    std::lock_guard lock(State().mutex);
    State().events.push_back(this);
}

Event::~Event() {
    std::lock_guard lock(State().mutex);
    std::erase(State().events, this);
}

void Event::Set() {
    EventState& s = State();
    bool wakeMain;
    {
        std::lock_guard lock(s.mutex);
        m_set = true;
        wakeMain = m_mainWaiters > 0;
        // All of them: one may be on its way out with another event and leave this one set.
        for (std::condition_variable* sleeper : m_sleepers) sleeper->notify_one();
    }
    if (wakeMain) wake::WakeMainThread();
}

void Event::Reset() {
    std::lock_guard lock(State().mutex);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(State().mutex);
    return m_set;
}

bool Event::Wait(uint32_t timeoutMs) {
    return WaitForAnyEvent({this}, timeoutMs) == WAIT_OBJECT_0;
}

void Event::AttachMainWaiter() {
    std::lock_guard lock(State().mutex);
    ++m_mainWaiters;
}

void Event::DetachMainWaiter() {
    std::lock_guard lock(State().mutex);
    --m_mainWaiters;
}

uint32_t WaitForSingleObject(Event& event, uint32_t timeoutMs) {
    return event.Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

uint32_t WaitForAnyEvent(std::initializer_list<Event*> events, uint32_t milliseconds) {
    if (events.size() == 0) return WAIT_FAILED;
    for (Event* e : events)
        if (!e) return WAIT_FAILED;
    EventState& s = State();
    std::unique_lock lock(s.mutex);
    if (t_busy.busy) {
        t_busy.busy = false;
        --s.busy;
        s.settled.notify_all();
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        uint32_t index = 0;
        for (Event* e : events) {
            if (e->m_set) {
                if (!e->m_manualReset) e->m_set = false;
                t_busy.busy = true;
                ++s.busy;
                s.settled.notify_all();
                return WAIT_OBJECT_0 + index;
            }
            ++index;
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        for (Event* e : events) e->m_sleepers.push_back(&t_wakeUp);
        ++s.blocked;
        s.settled.notify_all();
        bool timedOut = false;
        if (milliseconds == INFINITE) {
            t_wakeUp.wait(lock);
        } else {
            timedOut = t_wakeUp.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        ++s.wakeUps;
        --s.blocked;
        for (Event* e : events) std::erase(e->m_sleepers, &t_wakeUp);
        if (timedOut) {
            for (Event* e : events)
                if (e->m_set) timedOut = false;
            if (timedOut) {
                s.settled.notify_all();
                return WAIT_TIMEOUT;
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
        for (const Event* e : s.events)
            if (e->m_set && !e->m_sleepers.empty()) pending = true;
        if (!pending) return true;
        if (s.settled.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

int BlockedWaiterCount() {
    std::lock_guard lock(State().mutex);
    return State().blocked;
}

uint64_t WakeUpCount() {
    std::lock_guard lock(State().mutex);
    return State().wakeUps;
}

namespace {

struct MainWaker {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t generation = 0;
    std::atomic<void (*)()> hook{nullptr};
};

MainWaker& Waker() {
    static MainWaker waker;
    return waker;
}

}  // namespace

namespace wake {

uint64_t Generation() {
    std::lock_guard lock(Waker().mutex);
    return Waker().generation;
}

void WakeMainThread() {
    MainWaker& waker = Waker();
    {
        std::lock_guard lock(waker.mutex);
        ++waker.generation;
    }
    waker.cv.notify_all();
    if (auto hook = waker.hook.load()) {
        hook();
    }
}

bool WaitForWake(uint64_t seenGeneration, uint32_t timeoutMs) {
    MainWaker& waker = Waker();
    std::unique_lock lock(waker.mutex);
    auto woken = [&] { return waker.generation != seenGeneration; };
    if (timeoutMs == INFINITE) {
        waker.cv.wait(lock, woken);
        return true;
    }
    return waker.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
}

void SetWakeHook(void (*hook)()) {
    Waker().hook.store(hook);
}

}  // namespace wake

}  // namespace platform
