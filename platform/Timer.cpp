/*
 * Each timer runs on its own thread. That thread waits for absolute deadlines on the clock chosen
 * at start and calls its action at each one. One mutex guards the table from ids to threads.
 * timeKillEvent takes the entry out under that mutex, sets the timer's stop flag under the timer's
 * own mutex, notifies, and joins with the table unlocked.
 */
#include "platform/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Crash.h"
#include "platform/Thread.h"

namespace platform {

namespace {

struct TimerThread {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;
};

struct TimerTable {
    std::mutex mutex;
    std::map<uint32_t, std::unique_ptr<TimerThread>> timers;
    uint32_t nextId = 1;
};

// Never destroyed: a timer killed by a static object's destructor (the game's) is looked up
// after every function-local static has gone.
TimerTable& Timers() {
    static auto* table = new TimerTable;
    return *table;
}

std::atomic<TimerClock*> g_testClock{nullptr};

void RunTimer(TimerThread* timer, TimerClock* clock, std::function<void()> fire, uint32_t delayMs,
              bool periodic) {
    NameThisThread("vx-timer");
    ThreadCrashStack crashStack;
    const auto period = std::chrono::milliseconds(delayMs);
    auto deadline = clock->Now() + period;
    std::unique_lock lock(timer->mutex);
    for (;;) {
        // True only once stop is set. The predicate is checked under the timer's mutex, so a kill
        // that lands between waits is still seen.
        if (clock->WaitUntil(lock, timer->cv, deadline, [timer] { return timer->stop; })) {
            return;
        }
        fire();
        if (!periodic) {
            return;
        }
        deadline += period;
        const auto now = clock->Now();
        if (deadline <= now) {
            // Behind by more than a period: the skipped deadlines would only set the event again.
            const auto behind = (now - deadline) / period + 1;
            deadline += behind * period;
        }
    }
}

uint32_t StartTimer(uint32_t delayMs, bool periodic, std::function<void(uint32_t id)> fire) {
    TimerTable& table = Timers();
    std::lock_guard lock(table.mutex);
    // Ids skip 0, which the setters return for failure.
    const uint32_t id = table.nextId++;
    if (table.nextId == 0) {
        table.nextId = 1;
    }
    TimerClock* clock = g_testClock.load();
    auto timer = std::make_unique<TimerThread>();
    timer->thread = std::thread(
        RunTimer, timer.get(), clock ? clock : &TimerClock::Steady(), [fire, id] { fire(id); },
        delayMs, periodic);
    table.timers.emplace(id, std::move(timer));
    return id;
}

}  // namespace

uint32_t timeSetEvent(uint32_t delayMs, uint32_t /*resolutionMs*/, Event* event, uintptr_t /*user*/,
                      uint32_t flags) {
    // An event timer needs TIME_CALLBACK_EVENT_SET, and a function timer must lack it. A null
    // target or a zero delay starts nothing and gives 0.
    if (event == nullptr || delayMs == 0 || (flags & TIME_CALLBACK_EVENT_SET) == 0) {
        return 0;
    }
    return StartTimer(delayMs, (flags & TIME_PERIODIC) != 0, [event](uint32_t) { event->Set(); });
}

uint32_t timeSetEvent(uint32_t delayMs, uint32_t /*resolutionMs*/, TimerCallback callback,
                      uintptr_t user, uint32_t flags) {
    if (callback == nullptr || delayMs == 0 || (flags & TIME_CALLBACK_EVENT_SET) != 0) {
        return 0;
    }
    return StartTimer(delayMs, (flags & TIME_PERIODIC) != 0,
                      [callback, user](uint32_t id) { callback(id, user); });
}

bool timeKillEvent(uint32_t timerId) {
    std::unique_ptr<TimerThread> timer;
    {
        TimerTable& table = Timers();
        std::lock_guard lock(table.mutex);
        auto it = table.timers.find(timerId);
        if (it == table.timers.end()) {
            return false;
        }
        // Moved out so the TimerThread outlives its table entry until the join below, after the
        // table lock is released.
        timer = std::move(it->second);
        table.timers.erase(it);
    }
    {
        std::lock_guard lock(timer->mutex);
        timer->stop = true;
    }
    timer->cv.notify_all();
    timer->thread.join();
    return true;
}

void SetTimerClockForTest(TimerClock* clock) {
    g_testClock = clock;
}

}  // namespace platform
