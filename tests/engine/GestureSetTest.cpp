/*
 * Tests the tap, two-finger tap and pan recognizers by feeding them scripted frames of slot
 * contents with times offset from the real clock. It also tests what GestureSet does without a
 * touch source. Each recognizer keeps its state between Update calls. Once it cancels, it stays
 * cancelled until every finger has lifted, and once it fires, it stays recognized until it is
 * reset or a second has passed.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/GestureSet.h"
#include "platform/Time.h"

namespace {

struct Frame {
    uint32_t ms;                                   // after the start of the script
    std::initializer_list<TouchContact> contacts;  // {id, x, y} in slot order
};

// Feeds the frames; returns the frame index at which the recognizer first reported a fire.
int Play(GESTURERECOGNIZER& r, uint32_t start, std::initializer_list<Frame> frames) {
    int index = 0;
    for (const Frame& f : frames) {
        TouchContact touches[kTouchContactCount];
        int count = 0;
        int slot = 0;
        for (const TouchContact& c : f.contacts) {
            // Contacts fill slots in list order, and kFree entries keep a slot empty while later
            // slots hold fingers. Only ids other than -1 are counted.
            touches[slot++] = c;
            count += c.id != -1 ? 1 : 0;
        }
        r.Update(start + f.ms, count, touches);
        if (r.IsRecognized()) {
            // Play returns the index of the first frame at which the recognizer reports a fire, or
            // -1 if none does.
            return index;
        }
        ++index;
    }
    return -1;
}

constexpr TouchContact kFree{-1, 0, 0};

class GestureTest : public ::testing::Test {
protected:
    // Taken from the real clock because the recognizers time their fires against it.
    uint32_t m_start = platform::timeGetTime();
};

TEST_F(GestureTest, TapFiresOnLiftInsideItsBoxHoweverLongItWasHeld) {
    GESTURERECOGNIZERTAP tap;
    // The fire time is the clock's, so the script stays within a second of the real start.
    EXPECT_EQ(Play(tap, m_start, {{0, {{1, 100, 100}}}, {900, {{1, 150, 50}}}, {950, {}}}), 2);
    // It stays recognized until reset (or for a second).
    TouchContact none[kTouchContactCount];
    tap.Update(m_start + 960, 0, none);
    EXPECT_TRUE(tap.IsRecognized());
    // One second past the current time, the recognition has expired.
    tap.Update(platform::timeGetTime() + 1000, 0, none);
    EXPECT_FALSE(tap.IsRecognized());
}

TEST_F(GestureTest, TapIsCancelledUntilEveryFingerIsUp) {
    struct Case {
        const char* what;
        std::initializer_list<Frame> frames;
    };
    // Moving x by 51 leaves the box. A second finger, a changed id in the slot, or a finger
    // outside the primary slot each cancels the tap.
    const Case cases[] = {
        {"left the box",
         {{0, {{1, 100, 100}}}, {10, {{1, 151, 100}}}, {20, {{1, 100, 100}}}, {30, {}}}},
        {"second finger", {{0, {{1, 100, 100}}}, {10, {{1, 100, 100}, {2, 300, 300}}}, {20, {}}}},
        {"other id", {{0, {{1, 100, 100}}}, {10, {{3, 100, 100}}}, {20, {}}}},
        {"not primary", {{0, {kFree, {4, 100, 100}}}, {10, {}}}},
    };
    for (const Case& c : cases) {
        GESTURERECOGNIZERTAP tap;
        EXPECT_EQ(Play(tap, m_start, c.frames), -1) << c.what;
        // After everything was lifted a new tap works.
        EXPECT_EQ(Play(tap, m_start, {{100, {{5, 10, 10}}}, {110, {}}}), 1) << c.what;
    }
}

TEST_F(GestureTest, TwoFingerTapWantsTheSecondFingerWithinAHundredMilliseconds) {
    GESTURERECOGNIZERDTAP dtap;
    // The second finger comes at 50 ms, within 100 ms, and moves only 50. The gesture fires at
    // frame 3, when both are up.
    EXPECT_EQ(Play(dtap, m_start,
                   {{0, {{1, 100, 100}}},
                    {50, {{1, 100, 100}, {2, 200, 100}}},
                    {80, {kFree, {2, 200, 150}}},
                    {90, {}}}),
              3);
    dtap.Reset();

    GESTURERECOGNIZERDTAP late;
    // The second finger comes at 150 ms, too late, which cancels the gesture. After the lift at
    // 160, fingers 3 and 4 come 20 ms apart and fire at frame 6.
    EXPECT_EQ(Play(late, m_start,
                   {{0, {{1, 100, 100}}},
                    {110, {{1, 100, 100}}},
                    {150, {{1, 100, 100}, {2, 200, 100}}},
                    {160, {}},
                    {200, {{3, 100, 100}}},
                    {220, {{3, 100, 100}, {4, 150, 150}}},
                    {230, {}}}),
              6)
        << "cancelled until all were lifted, then a fresh two-finger tap";

    GESTURERECOGNIZERDTAP moved;
    // The second finger moves 51 from where it went down, which cancels the two-finger tap.
    EXPECT_EQ(Play(moved, m_start,
                   {{0, {{1, 100, 100}}},
                    {20, {{1, 100, 100}, {2, 200, 100}}},
                    {40, {{1, 100, 100}, {2, 251, 100}}},
                    {60, {}}}),
              -1);
}

TEST_F(GestureTest, PanFiresWithTheDirectionOfAQuickSwipe) {
    struct Case {
        int dx, dy, direction;
    };
    // The direction is 1 for negative dy, 2 for positive dy, 3 for negative dx and 4 for positive
    // dx, whichever axis is larger. (80, 80) is about 113 away, beyond 100, so it fires and the
    // tie goes to the vertical axis.
    for (const Case& c : {Case{120, 0, 4}, Case{-120, 30, 3}, Case{0, -101, 1}, Case{20, 130, 2},
                          Case{80, 80, 2}, Case{-80, -80, 1}}) {
        GESTURERECOGNIZERPAN pan;
        EXPECT_EQ(Play(pan, m_start,
                       {{0, {{1, 500, 400}}},
                        {100, {{1, 500 + c.dx / 2, 400 + c.dy / 2}}},
                        {200, {{1, 500 + c.dx, 400 + c.dy}}}}),
                  2)
            << c.dx << "," << c.dy;
        EXPECT_EQ(pan.GetDirection(), c.direction) << c.dx << "," << c.dy;
    }
    // The end point comes first: from (0, 0) to (10, 0) is direction 4.
    EXPECT_EQ(GetPanDirection(10, 0, 0, 0), 4);
    EXPECT_EQ(GetPanDirection(0, 0, 10, 10), 1) << "a tie goes to the vertical axis";
    // A distance of exactly 100 is not yet beyond the pan distance, which is why (0, -101) was
    // used above.
    EXPECT_FALSE(IsBeyondPanDistance(100, 0, 0, 0));
    // The tap box allows up to 50 on each axis, the ends included.
    EXPECT_TRUE(IsWithinTapRange(50, -50, 0, 0));
    EXPECT_FALSE(IsWithinTapRange(51, 0, 0, 0));
}

TEST_F(GestureTest, SlowOrCrowdedSwipesWaitForEveryFingerToLift) {
    GESTURERECOGNIZERPAN slow;
    // The finger starts moving only 510 ms after touching down, so no pan fires. After every
    // finger has lifted, the fresh 200-pixel swipe fires at frame 5.
    EXPECT_EQ(Play(slow, m_start,
                   {{0, {{1, 500, 400}}},
                    {510, {{1, 520, 400}}},
                    {600, {{1, 800, 400}}},
                    {700, {}},
                    {710, {{2, 100, 100}}},
                    {720, {{2, 300, 100}}}}),
              5);
    GESTURERECOGNIZERPAN two;
    // A second finger cancels the pan even after it lifts, while the first finger is still down.
    EXPECT_EQ(Play(two, m_start,
                   {{0, {{1, 500, 400}}}, {10, {{1, 500, 400}, {2, 0, 0}}}, {20, {{1, 800, 400}}}}),
              -1);
}

TEST_F(GestureTest, SetWithoutSourceDoesNothing) {
    GestureSet set;
    // Without a source, Update and SetTouchSource(nullptr) return -1. Indices 2 and 7 give no
    // recognizer, negative Reset indices are ignored, and IsPan is false.
    EXPECT_EQ(set.Update(), -1);
    EXPECT_EQ(set.SetTouchSource(nullptr), -1);
    EXPECT_EQ(set.GetRecognizer(2), nullptr);
    EXPECT_EQ(set.GetRecognizer(7), nullptr);
    EXPECT_NE(set.GetRecognizer(GestureSet::kPan), nullptr);
    set.Reset(-2);
    set.Reset(-1);
    EXPECT_FALSE(set.IsPan(0));
}

}  // namespace
