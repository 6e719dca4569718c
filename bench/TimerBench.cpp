// The 16 ms timer the game ticks on, on the machine's own clock: the mean period over 100
// firings (16 ms when its deadlines do not drift and none is dropped) and the longest gap
// between two of them. Recorded on the timer's own thread, so a busy reader cannot merge
// firings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Timer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kPeriodMs = 16;
constexpr size_t kFirings = 100;

struct Firings {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<Clock::time_point> at;
};

void Record(uint32_t /*id*/, uintptr_t user) {
    auto* firings = reinterpret_cast<Firings*>(user);
    std::lock_guard lock(firings->mutex);
    firings->at.push_back(Clock::now());
    if (firings->at.size() == kFirings + 1) firings->done.notify_all();
}

void BM_TimerPeriod(benchmark::State& state) {
    double meanPeriod = 0, longestGap = 0;
    for (auto _ : state) {
        Firings firings;
        const Clock::time_point start = Clock::now();
        const uint32_t id =
            platform::timeSetEvent(kPeriodMs, kPeriodMs, Record,
                                   reinterpret_cast<uintptr_t>(&firings), platform::TIME_PERIODIC);
        {
            std::unique_lock lock(firings.mutex);
            firings.done.wait(lock, [&] { return firings.at.size() > kFirings; });
        }
        platform::timeKillEvent(id);
        const std::vector<Clock::time_point>& at = firings.at;
        meanPeriod = Ms(at[kFirings] - at.front()).count() / kFirings;
        longestGap = 0;
        for (size_t i = 1; i < at.size(); ++i)
            longestGap = std::max(longestGap, Ms(at[i] - at[i - 1]).count());
        state.SetIterationTime(Ms(at[kFirings] - start).count() / 1000.0);
    }
    state.counters["mean_period_ms"] = meanPeriod;
    state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_TimerPeriod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
