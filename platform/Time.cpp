/*
 * Reads the steady clock as milliseconds cut to 32 bits, plus an offset that tests add to. The cut
 * and the addition both wrap modulo 2^32, so the tick count rolls over like the Windows one, and a
 * test offset only ever moves it forward.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
std::atomic<uint32_t> g_testOffset{0};
}  // namespace

uint32_t timeGetTime() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
               std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           g_testOffset.load(std::memory_order_relaxed);
}

void AdvanceTimeForTest(uint32_t milliseconds) {
    g_testOffset.fetch_add(milliseconds, std::memory_order_relaxed);
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
