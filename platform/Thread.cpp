/*
 * Runs each body on a std::thread that sets a shared event once the body returns, so Wait can give
 * up after a time-out instead of blocking in join. The thread is joined only after that event is
 * set, or in the destructor. Each start adds to a process-wide count.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <atomic>

#include "platform/Crash.h"

namespace platform {

namespace {

std::atomic<uint64_t> g_started{0};

}  // namespace

void NameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

Thread::~Thread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool Thread::Start(std::function<void()> body) {
    if (m_thread.joinable()) {
        return false;
    }
    // A fresh event for each start, because the previous run's event stays set and would make Wait
    // return at once.
    m_finished = std::make_shared<Event>(true, false);
    m_thread = std::thread([body = std::move(body), finished = m_finished] {
        ThreadCrashStack crashStack;
        body();
        finished->Set();
    });
    ++g_started;
    return true;
}

bool Thread::Wait(uint32_t timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    if (!m_finished->Wait(timeoutMs)) {
        return false;
    }
    m_thread.join();
    return true;
}

uint64_t Thread::StartedCount() {
    return g_started;
}

}  // namespace platform
