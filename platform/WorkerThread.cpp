/*
 * Runs posted jobs on one thread started by the first Post. Post stores the job under the mutex,
 * then wakes the loop or starts the thread. Loop runs each job with the lock released. The
 * destructor sets m_stop and wakes the loop, which ends once no job waits.
 */
#include "platform/WorkerThread.h"

#include <system_error>
#include <utility>

namespace platform {

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
}

bool WorkerThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    if (m_started) {
        m_wake.notify_one();
        return true;
    }
    try {
        m_started = m_thread.Start([this] { Loop(); });
    } catch (const std::system_error&) {
        m_started = false;
    }
    if (!m_started) {
        std::lock_guard lock(m_mutex);
        m_job = nullptr;
    }
    return m_started;
}

void WorkerThread::Loop() {
    // Its one user draws the frames.
    NameThisThread("vx-render");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_job || m_stop; });
        // Woken by stop with a job still waiting, the loop runs that job first; it ends only when
        // none waits.
        if (!m_job) return;
        std::function<void()> job = std::exchange(m_job, nullptr);
        // Unlocked while the job runs, so Post can hand over the next job without waiting for this
        // one.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace platform
