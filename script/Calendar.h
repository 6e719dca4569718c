// The calendar display's sprites and the date arithmetic of the story.
#pragma once

#include <cstdint>

struct CalendarHud {
    enum Piece { kPlate, kMonthTens, kMonthUnits, kDayTens, kDayUnits, kWeekday, kSprites };
    static constexpr int32_t kSlide = 154;  // pixels the display moves when slid out

    int32_t sprite[kSprites] = {-1, -1, -1, -1, -1, -1};  // layer 1 sprites, -1 none
    int32_t shownX[kSprites] = {};                        // x of each piece when shown
};

// A date as month × 100 + day brought into range (common year); 9000 or more gives 9901.
int32_t NormalizeDate(int32_t mmdd);
// 0-6 for the date; 0 when no month is set (99) or the month is outside 1-12.
int32_t CalendarWeekday(int32_t month, int32_t day);
