// One long-lived thread that runs the jobs handed to it, one at a time, in place of a thread
// started for each job: it starts with the first job and ends with the object.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/Thread.h"

namespace platform {

class WorkerThread {
public:
    WorkerThread() = default;
    // Runs a job handed over and not yet started, then ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // One thread at a time. The job runs on the worker as soon as the one it runs (if any) has
    // returned; a job handed over before that replaces the waiting one. False when the thread
    // cannot be started: the job does not run, and the next call tries again.
    bool Post(std::function<void()> job);

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;  // waiting to run, under m_mutex
    bool m_stop = false;
    bool m_started = false;  // of the posting thread
    Thread m_thread;         // last, so it is joined before the state above goes
};

}  // namespace platform
