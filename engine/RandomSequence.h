// One sequence of the engine's pseudo-random generator. The game's own sequence (Random,
// SeedRandom) belongs to the main thread; whatever must not disturb it, or runs on another
// thread, keeps a sequence of its own with the same law.
#pragma once

#include <cstdint>

class RandomSequence {
public:
    RandomSequence() = default;
    // Seeded as Seed does.
    explicit RandomSequence(uint32_t seed) { Seed(seed); }

    // The next value, 0 to 16,777,215 (the top 24 bits of the new state).
    uint32_t Next();
    // Starts the sequence at `seed` (0 takes the millisecond clock) and throws the first 100
    // away.
    void Seed(uint32_t seed);

private:
    uint32_t m_state = 0;
};
