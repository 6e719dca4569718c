#include "engine/RandomSequence.h"

#include "platform/Time.h"

namespace {

// A full-period linear congruential step modulo 2^32 (multiplier = 1 mod 4, odd addend).
// Never change these two: save files keep only seeds and rebuild their keys from the sequence.
constexpr uint32_t kRandomMultiplier = 1664525u;
constexpr uint32_t kRandomAddend = 1013904223u;
constexpr int kRandomWarmUp = 100;

}  // namespace

uint32_t RandomSequence::Next() {
    m_state = m_state * kRandomMultiplier + kRandomAddend;
    return m_state >> 8;
}

void RandomSequence::Seed(uint32_t seed) {
    m_state = seed != 0 ? seed : platform::timeGetTime();
    for (int i = 0; i < kRandomWarmUp; ++i) Next();
}
