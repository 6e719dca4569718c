/*
 * Tests the keyframe list. InsertKeyframes merges tables into a list ordered by start frame. Each
 * table ends with a row whose start is -1. EvaluateKeyframes writes each started segment's value
 * into a SpriteSlot, interpolated between its from and to values by frame, and drops segments
 * whose end has passed.
 */
#include <gtest/gtest.h>

#include "script/KeyframeTrack.h"
#include "script/SpriteSlot.h"

TEST(KeyframeTrackTest, InsertKeepsStartOrderAndTableOrderOfEqualStarts) {
    // Rows read {start, end, property, from, to}. The -1 row ends the table and is not inserted.
    const KeyframeTrack first[] = {{10, 20, kKeyX, 0, 1}, {0, 5, kKeyY, 0, 2}, {-1, 0, 0, 0, 0}};
    const KeyframeTrack second[] = {
        {10, 30, kKeyAlpha, 0, 3}, {0, 9, kKeyWidth, 0, 4}, {-1, 0, 0, 0, 0}};
    const KeyframeTrack none[] = {{-1, 0, 0, 0, 0}};
    KeyframeList list;
    // Each call returns the size of the whole list, not the number just added: 2, then 4.
    EXPECT_EQ(InsertKeyframes(first, &list), 2);
    EXPECT_EQ(InsertKeyframes(second, &list), 4);
    EXPECT_EQ(InsertKeyframes(none, &list), 4);
    // A null table or a null list inserts nothing and returns 0.
    EXPECT_EQ(InsertKeyframes(nullptr, &list), 0);
    EXPECT_EQ(InsertKeyframes(first, nullptr), 0);
    std::vector<int> properties;
    for (const KeyframeTrack& k : list) properties.push_back(k.property);
    // Rows are sorted by start, and rows with equal starts keep their insertion order, so at start
    // 10 X comes before Alpha.
    EXPECT_EQ(properties, (std::vector<int>{kKeyY, kKeyWidth, kKeyX, kKeyAlpha}));
}

TEST(KeyframeTrackTest, AngleWrapsAndFinishedSegmentsLeave) {
    const KeyframeTrack turn[] = {{0, 4, kKeyAngle, 0, 512}, {-1, 0, 0, 0, 0}};
    KeyframeList list;
    InsertKeyframes(turn, &list);
    SpriteSlot sprite;
    std::vector<int> angles;
    for (int frame = 0; frame <= 4; ++frame) {
        // While segments remain in the list the call returns false.
        EXPECT_FALSE(EvaluateKeyframes(frame, &list, &sprite));
        angles.push_back(sprite.angleFrom);
    }
    // Over frames 0 to 4 the angle steps 128 toward 512, giving 0, 128, 256, 384 and 512. These
    // wrap at 256 to 0, 128, 0, 128, 0.
    EXPECT_EQ(angles, (std::vector<int>{0, 128, 0, 128, 0}));
    // The segment that ended at frame 4 goes at the next call; an empty list stays finished.
    EXPECT_TRUE(EvaluateKeyframes(5, &list, &sprite));
    EXPECT_TRUE(EvaluateKeyframes(6, &list, &sprite));
    EXPECT_FALSE(EvaluateKeyframes(6, nullptr, &sprite));
    EXPECT_FALSE(EvaluateKeyframes(6, &list, nullptr));
}

TEST(KeyframeTrackTest, OnlyStartedSegmentsWrite) {
    const KeyframeTrack track[] = {{0, 10, kKeyX, 100, 0},
                                   {5, 5, kKeyPivotX, 7, 9},
                                   {8, 12, kKeyY, -10, -21},
                                   {20, 30, kKeyHeight, 1, 2},
                                   {-1, 0, 0, 0, 0}};
    KeyframeList list;
    InsertKeyframes(track, &list);
    SpriteSlot sprite;
    sprite.heightFrom = 55;
    // At frame 9, x = 100 + 9 * (0 - 100) / 10 = 10.
    EvaluateKeyframes(9, &list, &sprite);
    EXPECT_EQ(sprite.xFrom, 10);
    EXPECT_EQ(sprite.pivotXFrom, 0);   // ended before frame 9: removed, not written
    EXPECT_EQ(sprite.yFrom, -12);      // -10 + 1 * -11 / 4, truncated toward zero
    EXPECT_EQ(sprite.heightFrom, 55);  // not started
    // The pivot segment, which ended at frame 5, is removed, and the height segment, not yet
    // started, stays.
    EXPECT_EQ(list.size(), 3u);
}
