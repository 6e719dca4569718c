// Critical sections and threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Event.h"

namespace platform {

// Re-entrant like a Windows critical section: the owning thread may enter again.
class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // Lockable, so std::lock_guard and std::scoped_lock work on it.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Names the calling thread as a hang's list of threads shows it (at most 15 characters).
void NameThisThread(const char* name);

// A thread whose end can be waited for with a time-out. The destructor joins it.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread started before has not been joined yet.
    bool Start(std::function<void()> body);
    // True once the body has returned (the thread is then joined); false after the time-out.
    bool Wait(uint32_t timeoutMs);
    bool IsRunning() const { return m_thread.joinable() && !m_finished->Wait(0); }

    // For tests: how many threads Start has started in this process.
    static uint64_t StartedCount();

private:
    std::thread m_thread;
    // Shared with the thread so it stays valid however the two ends are ordered.
    std::shared_ptr<Event> m_finished = std::make_shared<Event>(true, false);
};

}  // namespace platform
