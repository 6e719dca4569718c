#include "platform/Event.h"

#include <chrono>

namespace platform {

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

Event::Event(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState) {}

void Event::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    if (m_manualReset) {
        m_cv.notify_all();
    } else {
        m_cv.notify_one();
    }
    if (m_mainWaiters.load() > 0) {
        wake::WakeMainThread();
    }
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_signalled; };
    if (timeoutMs == INFINITE) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (!m_manualReset) {
        m_signalled = false;
    }
    return true;
}

uint32_t WaitForSingleObject(Event& event, uint32_t timeoutMs) {
    return event.Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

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
