/*
 * Keeps the game's one sequence: Random draws from it, SeedRandom restarts it.
 */
#include "engine/Random.h"

#include "engine/RandomSequence.h"

namespace {

RandomSequence g_gameSequence;

}  // namespace

uint32_t Random() {
    return g_gameSequence.Next();
}

void SeedRandom(uint32_t seed) {
    g_gameSequence.Seed(seed);
}
