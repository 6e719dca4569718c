// The date change screen (stage 15): a calendar page of the new month with the new date, its
// weekday and a decoration, faded in over the hidden scene until the player clicks.
#pragma once

#include <cstdint>

struct DateChangeState {
    // The sprites in the order they are taken.
    enum Sprite {
        kDecoration,
        kMonthTens,
        kMonthUnits,
        kDayTens,
        kDayUnits,
        kLargeWeekday,
        kMonthPicture,
        kDayPicture,
        kSmallWeekday,
        kSprites
    };

    int32_t newMonth = 0;
    int32_t newDay = 0;
    int32_t weekdayIndex = 0;  // 0-6, plus 7 on a holiday
    int32_t currentMonth = 0;
    int32_t currentDay = 0;
    int32_t sprite[kSprites] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t layer[kSprites] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool savedSwitches[3] = {};  // message window, standing characters, picture insert
    bool savedCalendarShown = false;
    bool savedAutoMode = false;
    bool savedSkipMode = false;
    uint32_t startFrame = 0;
    uint32_t duration = 0;  // frames after which auto or skip mode closes the screen
};

// The holidays of the story's calendar.
bool IsHoliday(int month, int day);
