#include "engine/Random.h"

#include "platform/Time.h"

namespace {

// A full-period linear congruential step modulo 2^32 (multiplier = 1 mod 4, odd addend).
// Never change these two: save files keep only seeds and rebuild their keys from the sequence.
constexpr uint32_t kRandomMultiplier = 1664525u;
constexpr uint32_t kRandomAddend = 1013904223u;
constexpr int kRandomWarmUp = 100;

// Shared unsynchronised by design; only the scrambler depends on an exact sequence and it
// reseeds and draws within one call.
uint32_t g_randomState = 0;

}  // namespace

uint32_t Random() {
    g_randomState = g_randomState * kRandomMultiplier + kRandomAddend;
    return g_randomState >> 8;
}

void SeedRandom(uint32_t seed) {
    g_randomState = seed != 0 ? seed : platform::timeGetTime();
    for (int i = 0; i < kRandomWarmUp; ++i) Random();
}
