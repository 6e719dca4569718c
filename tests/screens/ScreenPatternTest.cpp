/*
 * Checks that StepPointIndex moves an index back or forward through count points, wrapping at both
 * ends.
 */
#include <gtest/gtest.h>

#include "screens/ScreenPattern.h"

TEST(ScreenPatternTest, PointIndexWrapsBothWays) {
    struct Case {
        int index, count;
        bool previous, next;
        int expected;
    };
    // A -1 index steps to the last or the first point, a zero count gives -1, and an index past
    // the count steps on to 0.
    const Case cases[] = {
        {-1, 6, true, false, 5},  {-1, 6, false, true, 0}, {0, 6, true, false, 5},
        {5, 6, false, true, 0},   {2, 6, true, true, 3},   {2, 6, false, false, 2},
        {-1, 0, false, true, -1}, {3, 2, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepPointIndex(c.index, c.count, c.previous, c.next), c.expected)
            << c.index << " " << c.count << " " << c.previous << c.next;
}
