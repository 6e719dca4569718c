// The engine's pseudo-random generator: one global state for the whole program.
#pragma once

#include <cstdint>

// The next value, 0 to 16,777,215 (the top 24 bits of the new state).
uint32_t Random();
// Starts the sequence at `seed` (0 takes the millisecond clock) and throws the first 100 away.
void SeedRandom(uint32_t seed);
