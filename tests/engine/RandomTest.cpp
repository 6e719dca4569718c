#include <gtest/gtest.h>

#include <vector>

#include "engine/Random.h"
#include "engine/RandomSequence.h"
#include "platform/Time.h"

// The sequence is part of the save-data format: these values must never change.
TEST(Random, SeededSequenceIsFixed) {
    struct Case {
        uint32_t seed;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {
        {12345, {3017515, 4732602, 14785168, 6576454, 13007660, 12042875}},
        {1, {14103203, 4738237, 26862}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        SeedRandom(c.seed);
        std::vector<uint32_t> drawn;
        for (size_t i = 0; i < c.values.size(); ++i) drawn.push_back(Random());
        EXPECT_EQ(drawn, c.values);
        // A sequence of its own follows the same law and leaves the game's where it was.
        SeedRandom(c.seed);
        RandomSequence own(c.seed);
        drawn.clear();
        for (size_t i = 0; i < c.values.size(); ++i) {
            drawn.push_back(own.Next());
            EXPECT_EQ(Random(), c.values[i]);
        }
        EXPECT_EQ(drawn, c.values);
    }
}

TEST(Random, SeedZeroTakesTheClock) {
    const uint32_t from = platform::timeGetTime();
    SeedRandom(0);
    const uint32_t first = Random();
    const uint32_t to = platform::timeGetTime();
    bool matched = false;
    for (uint32_t t = from; t != to + 1 && !matched; ++t) {
        SeedRandom(t);
        matched = Random() == first;
    }
    EXPECT_TRUE(matched);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(Random(), 1u << 24);
}
