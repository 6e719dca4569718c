/*
 * Reads the three raw words of a CMaskedInt by copying its bytes: the value XOR the key, the key,
 * and a count of reads left. This shows Get keeps the value while the key keeps changing. Each
 * test seeds std::rand, so the keys are the same on every run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/CMaskedInt.h"

namespace {

// The three words of a cell in their order: value XOR key, key, reads left.
struct MaskedWords {
    int stored;
    int key;
    int countdown;
};

MaskedWords WordsOf(const CMaskedInt& m) {
    // The copy below is only meaningful if the object is exactly these three ints.
    static_assert(sizeof(CMaskedInt) == sizeof(MaskedWords));
    MaskedWords w;
    std::memcpy(&w, static_cast<const void*>(&m), sizeof w);
    return w;
}

}  // namespace

TEST(CMaskedInt, KeepsItsValueWhileTheKeyIsRenewed) {
    std::srand(7);
    for (int value : {5, 0, -1, 0x7FFFFFFF, -123456}) {
        SCOPED_TRACE(value);
        CMaskedInt m(value);
        std::set<int> storedWords;
        int keyChanges = 0;
        int key = WordsOf(m).key;
        // With the countdown at most 16, the key must change at least once per 16 reads. A hundred
        // reads therefore give at least 6 changes.
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(m.Get(), value);
            const MaskedWords w = WordsOf(m);
            EXPECT_EQ(w.stored ^ w.key, value);
            EXPECT_GE(w.key, 0);
            EXPECT_LE(w.key, RAND_MAX);
            EXPECT_GE(w.countdown, 1);
            EXPECT_LE(w.countdown, 16);
            if (w.key != key) ++keyChanges;
            key = w.key;
            storedWords.insert(w.stored);
        }
        EXPECT_GE(keyChanges, 6);
        EXPECT_GT(storedWords.size(), 1u);
    }
}

// Rekey changes only the key, so the stored word now decodes to 1000 ^ old key ^ new key.
TEST(CMaskedInt, RekeyAloneDoesNotCarryTheValue) {
    std::srand(11);
    CMaskedInt m(1000);
    const MaskedWords before = WordsOf(m);
    m.Rekey();
    const MaskedWords after = WordsOf(m);
    EXPECT_EQ(after.stored, before.stored);
    EXPECT_NE(after.key, before.key);
    EXPECT_EQ(m.Get(), 1000 ^ before.key ^ after.key);
}

TEST(CMaskedInt, AssignAndCompare) {
    std::srand(3);
    CMaskedInt a(4), b(9);
    a = b;
    EXPECT_EQ(a.Get(), 9);
    EXPECT_EQ(b.Get(), 9);
    a = -2;
    EXPECT_EQ(a.Get(), -2);
    EXPECT_TRUE(a == -2);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);  // signed
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= 9);
    EXPECT_FALSE(a >= b);
    // Default-constructed cells hold 0.
    CMaskedInt flags[3];
    for (CMaskedInt& f : flags) EXPECT_EQ(f.Get(), 0);
}
