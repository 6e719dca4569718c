#include "support/ManualTimerClock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Timer.h"

using namespace std::chrono;

ManualTimerClock::ManualTimerClock()
    : m_start(steady_clock::now()), m_now(m_start.time_since_epoch().count()) {
    platform::SetTimerClockForTest(this);
}

ManualTimerClock::~ManualTimerClock() {
    platform::SetTimerClockForTest(nullptr);
    std::lock_guard list(m_mutex);
    if (!m_waiters.empty()) ADD_FAILURE() << "a timer still waits on a clock that goes";
}

ManualTimerClock::TimePoint ManualTimerClock::Now() {
    return TimePoint(TimePoint::duration(m_now.load()));
}

bool ManualTimerClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                 TimePoint deadline, const std::function<bool()>& stopped) {
    // The timer's lock is let go while the list changes, so that Advance, which holds the list
    // while it takes each waiter's lock, cannot wait for a timer that waits for the list.
    lock.unlock();
    uint64_t id = 0;
    {
        std::lock_guard list(m_mutex);
        id = m_nextId++;
        ++m_waitsBegun;
        m_waiters.push_back({id, lock.mutex(), &wake, deadline});
    }
    m_changed.notify_all();
    lock.lock();
    wake.wait(lock, [&] { return stopped() || Now() >= deadline; });
    lock.unlock();
    {
        std::lock_guard list(m_mutex);
        std::erase_if(m_waiters, [id](const Waiter& w) { return w.id == id; });
    }
    m_changed.notify_all();
    lock.lock();
    return stopped();
}

void ManualTimerClock::Advance(milliseconds by) {
    // The list is held throughout: a waiter leaves it before its timer can end, so every lock
    // taken here still exists.
    std::lock_guard list(m_mutex);
    m_now += duration_cast<TimePoint::duration>(by).count();
    for (const Waiter& w : m_waiters) {
        std::lock_guard timer(*w.mutex);
        w.wake->notify_all();
    }
}

size_t ManualTimerClock::CountWaiting() const {
    const TimePoint now = TimePoint(TimePoint::duration(m_now.load()));
    return static_cast<size_t>(std::count_if(m_waiters.begin(), m_waiters.end(),
                                             [&](const Waiter& w) { return w.deadline > now; }));
}

bool ManualTimerClock::WaitForTimersToWait(size_t timers, seconds limit) {
    std::unique_lock list(m_mutex);
    return m_changed.wait_for(list, limit, [&] { return CountWaiting() >= timers; });
}

size_t ManualTimerClock::TimersWaiting() {
    std::lock_guard list(m_mutex);
    return CountWaiting();
}

std::vector<milliseconds> ManualTimerClock::Deadlines() {
    std::lock_guard list(m_mutex);
    std::vector<milliseconds> out;
    for (const Waiter& w : m_waiters)
        out.push_back(duration_cast<milliseconds>(w.deadline - m_start));
    return out;
}

uint64_t ManualTimerClock::WaitsBegun() {
    std::lock_guard list(m_mutex);
    return m_waitsBegun;
}
