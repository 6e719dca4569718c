// The game's pseudo-random sequence, drawn by the main thread only (the game tick, effects,
// scripts and screens). The save-data scrambler and the render thread keep sequences of their
// own (RandomSequence), so neither disturbs this one nor races with it.
#pragma once

#include <cstdint>

// The next value, 0 to 16,777,215 (the top 24 bits of the new state).
uint32_t Random();
// Starts the sequence at `seed` (0 takes the millisecond clock) and throws the first 100 away.
void SeedRandom(uint32_t seed);
