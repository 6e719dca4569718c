// The date change screen, opened by script functions 70 and 71 over the ADV stage and ticked
// headless: the date it shows, its sprites and their fades, how it closes, and the scene and
// calendar it leaves behind.
#include <string>
#include <vector>

#include "core/InputMask.h"
#include "engine/Random.h"
#include "screens/DateChange.h"
#include "script/AdvFixture.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

using enum DateChangeState::Sprite;

void ExpectRect(const RECT& r, RECT expected) {
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
}

class DateChangeTest : public AdvFixture {
protected:
    // One game tick of whatever stage is current.
    void TickStage(uint32_t input = 0) {
        CTessera& g = *m_game;
        g.m_inputPrev = g.m_inputNow;
        g.m_inputNow = input;
        ++g.m_frameCount;
        g.DispatchStage();
    }
    // Plays the commands (after setting the calendar to month/day) until the screen waits for
    // the player.
    void OpenByScript(int month, int day, const std::string& commands) {
        Start("act A\nscene 1 0\n  SC_SETFLAG 21 a=" + std::to_string(month) +
              "\n  SC_SETFLAG 22 a=" + std::to_string(day) + "\n  " + commands +
              "\n  SC_SETFLAG 100 a=1\n  SC_END\n");
        ASSERT_TRUE(RunTo(kAdvStepPass));
        for (int i = 0; i < 3 && !Waiting(); ++i) TickStage();
        ASSERT_TRUE(Waiting());
    }
    // Opens the screen for a new date directly.
    void Open(int32_t newDate) {
        CTessera& g = *m_game;
        g.ResetGameState();
        g.SetStage(kStageAdv);
        g.SetDateChange(newDate, 901);
        g.PushStage(kStageDateChange);
        TickStage();
        ASSERT_TRUE(Waiting());
    }
    // Pressed and released: the screen leaves on the tick after the release.
    void Click() {
        TickStage(kInputLeftButton);
        TickStage();
        TickStage();
    }
    bool Waiting() const {
        return m_game->m_state.stage == kStageDateChange &&
               m_game->m_state.step[kStageDateChange] == 100;
    }
    SpriteSlot* Sprite(int k) {
        return m_game->GetSprite(m_game->m_dateChange.layer[k], m_game->m_dateChange.sprite[k]);
    }
    // Ticks until the screen has closed; the ticks it took, or -1 past the limit.
    int RunToClose(int limit = 1000) {
        for (int i = 1; i <= limit; ++i) {
            TickStage();
            if (m_game->m_state.stage != kStageDateChange) return i;
        }
        return -1;
    }
};

TEST(DateChangeHolidayTest, HolidaysOfTheCalendar) {
    for (auto [m, d] : {std::pair{1, 1}, {1, 13}, {2, 24}, {5, 6}, {7, 24}, {9, 22}, {11, 23}})
        EXPECT_TRUE(IsHoliday(m, d)) << m << "/" << d;
    for (auto [m, d] : {std::pair{1, 2}, {6, 1}, {10, 10}, {12, 23}, {13, 1}, {0, 1}})
        EXPECT_FALSE(IsHoliday(m, d)) << m << "/" << d;
}

// Functions 70 (to a date) and 71 (by days) from the calendar's date; the date is normalised.
TEST_F(DateChangeTest, FunctionsSetTheNewAndTheCurrentDate) {
    struct Case {
        int month, day;
        const char* command;
        int32_t newMonth, newDay;
    };
    const Case cases[] = {
        {9, 1, "SC_EFUNC 71 b=1", 9, 2},     {9, 30, "SC_EFUNC 71 b=1", 10, 1},
        {3, 1, "SC_EFUNC 71 b=-1", 2, 28},   {12, 31, "SC_EFUNC 71 b=1", 1, 1},
        {9, 1, "SC_EFUNC 70 b=1232", 1, 1},  {9, 1, "SC_EFUNC 70 b=504", 5, 4},
        {9, 1, "SC_EFUNC 70 b=9500", 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        m_game->m_dateChange = DateChangeState();
        OpenByScript(c.month, c.day, c.command);
        EXPECT_EQ(m_game->m_dateChange.newMonth, c.newMonth);
        EXPECT_EQ(m_game->m_dateChange.newDay, c.newDay);
        EXPECT_EQ(m_game->m_dateChange.currentMonth, c.month);
        EXPECT_EQ(m_game->m_dateChange.currentDay, c.day);
        EXPECT_EQ(Flag(SysFlag::CalendarMonth), c.month);  // written only when it closes
        Click();
        EXPECT_EQ(m_game->m_state.stage, kStageAdv);
        EXPECT_EQ(Flag(SysFlag::CalendarMonth), c.newMonth);
        EXPECT_EQ(Flag(SysFlag::CalendarDay), c.newDay);
        TickStage();  // the pass goes on after the function
        EXPECT_EQ(Flag(100), 1);
    }
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

// The date's pictures on the chip sheet: digits, the large weekday (holiday row for holidays
// and weekday 0), the month picture (April to September only), the day, the small weekday.
TEST_F(DateChangeTest, TheDatePicturesOfTheNewDate) {
    struct Case {
        int32_t date;
        int32_t weekdayIndex;
        RECT sources[8];  // sprites 2-9
    };
    const RECT none = {0, 0, 0, 0};
    const Case cases[] = {
        // 4 May, a Monday and a holiday.
        {504,
         8,
         {none,
          {365, 0, 438, 87},
          none,
          {292, 0, 365, 87},
          {0, 181, 96, 275},
          {173, 321, 252, 367},
          {399, 275, 448, 314},
          {0, 275, 173, 324}}},
        // 31 December, weekday 4.
        {1231,
         4,
         {{73, 0, 146, 87},
          {146, 0, 219, 87},
          {219, 0, 292, 87},
          {73, 0, 146, 87},
          {288, 87, 384, 181},
          none,
          {252, 392, 301, 431},
          {0, 422, 173, 471}}},
        // 6 September, weekday 0: the holiday row of the large weekday.
        {906,
         0,
         {none,
          {657, 0, 730, 87},
          none,
          {438, 0, 511, 87},
          {576, 181, 672, 275},
          {173, 505, 252, 551},
          {497, 275, 546, 314},
          {0, 569, 173, 618}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Open(c.date);
        EXPECT_EQ(m_game->m_dateChange.weekdayIndex, c.weekdayIndex);
        for (int k = kMonthTens; k <= kSmallWeekday; ++k) {
            SCOPED_TRACE(k);
            ASSERT_NE(Sprite(k), nullptr);
            EXPECT_EQ(Sprite(k)->texture, 8);
            ExpectRect(Sprite(k)->sourceFrom, c.sources[k - 1]);
        }
        EXPECT_EQ(Sprite(kMonthTens)->xFrom, 607);
        EXPECT_EQ(Sprite(kDayUnits)->xFrom, 917);
        EXPECT_EQ(Sprite(kLargeWeekday)->yFrom, 293);
        EXPECT_EQ(Sprite(kSmallWeekday)->xFrom, 1066);
        Click();
        EXPECT_EQ(m_game->m_state.stage, kStageAdv);
    }

    // No date (month 99): only the decoration.
    Open(9500);
    EXPECT_NE(Sprite(kDecoration), nullptr);
    for (int k = kMonthTens; k <= kSmallWeekday; ++k)
        EXPECT_EQ(m_game->m_dateChange.sprite[k], -1) << k;
}

// Game flag 50 picks the decoration; 0 (and values outside the table) pick one of 1-7.
TEST_F(DateChangeTest, TheDecorationComesFromFlag50) {
    struct Case {
        int32_t flag;
        int texture;
        int32_t x, y;
        RECT source;
    };
    const Case cases[] = {
        {1, 8, 0, 25, {301, 392, 977, 1007}},
        {7, 14, 72, 5, {535, 0, 1010, 635}},
        {9, 14, 0, 0, {0, 0, 648, 640}},
    };
    CTessera& g = *m_game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Open(1001);
        Click();
        g.m_state.flags[SysFlag::SaveSlotMark] = c.flag;
        g.SetDateChange(1001, 901);
        g.PushStage(kStageDateChange);
        TickStage();
        SpriteSlot* decoration = Sprite(kDecoration);
        ASSERT_NE(decoration, nullptr);
        EXPECT_EQ(decoration->texture, c.texture);
        EXPECT_EQ(decoration->xFrom, c.x);
        EXPECT_EQ(decoration->yFrom, c.y);
        ExpectRect(decoration->sourceFrom, c.source);
        Click();
    }
    // Chance picks: the positions of variants 1-7 only.
    const int32_t drawnX[] = {0, 90, 0, 118, 22, 53, 72};
    SeedRandom(77);
    for (int32_t flag : {0, 0, 0, 0, 0, 0, 0, 0, 10, -3}) {
        g.ResetGameState();
        g.SetStage(kStageAdv);
        g.m_state.flags[SysFlag::SaveSlotMark] = flag;
        g.SetDateChange(1001, 901);
        g.PushStage(kStageDateChange);
        TickStage();
        ASSERT_NE(Sprite(kDecoration), nullptr);
        EXPECT_NE(std::find(std::begin(drawnX), std::end(drawnX), Sprite(kDecoration)->xFrom),
                  std::end(drawnX));
        EXPECT_NE(Sprite(kDecoration)->xFrom, 3);  // variant 8 comes only through the flag
        Click();
    }
}

// Fades and the automatic close: skipping shows everything at once and closes after 60 frames
// in auto or skip mode; otherwise the decoration fades in over frames 5-40, the date over 50-140
// and auto mode closes after 480. Without auto or skip only the player closes it.
TEST_F(DateChangeTest, FadesAndTheAutomaticClose) {
    struct Case {
        bool fastEffects;
        bool autoMode, skipMode;
        int closeTicks;  // -1: stays open
    };
    const Case cases[] = {
        {false, true, false, 481}, {true, true, false, 61},  {true, false, true, 61},
        {false, false, true, 481}, {true, false, false, -1},
    };
    CTessera& g = *m_game;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fastEffects << c.autoMode << c.skipMode);
        g.m_sysData.fastEffects = c.fastEffects;
        Open(1001);
        g.m_run.autoMode = c.autoMode;
        g.m_run.skipMode = c.skipMode;
        const uint32_t start = m_game->m_dateChange.startFrame;
        SpriteSlot* decoration = Sprite(kDecoration);
        SpriteSlot* day = Sprite(kDayPicture);
        if (c.fastEffects) {
            EXPECT_EQ(decoration->animFlags, 0u);
            EXPECT_EQ(day->animFlags, 0u);
        } else {
            EXPECT_EQ(decoration->animFlags, 0x20u);
            EXPECT_EQ(decoration->startFrame, start + 5);
            EXPECT_EQ(decoration->endFrame, start + 40);
            EXPECT_EQ(day->animFlags, 0x20u);
            EXPECT_EQ(day->alphaFrom, 0);
            EXPECT_EQ(day->alphaTo, 255);
            EXPECT_EQ(day->startFrame, start + 50);
            EXPECT_EQ(day->endFrame, start + 140);
        }
        EXPECT_EQ(RunToClose(600), c.closeTicks);
        if (c.closeTicks < 0) {
            Click();
        }
        EXPECT_EQ(g.m_state.stage, kStageAdv);
    }
}

// What the screen hides comes back as it was; the message is empty, the calendar shows the new
// date, auto and skip are as they were at the start, and the screen's sprites are gone.
TEST_F(DateChangeTest, TheSceneComesBackAsItWas) {
    CTessera& g = *m_game;
    g.m_sysData.showDate = 1;
    OpenByScript(9, 1,
                 "SC_SETFLAG 20 a=1\n  SC_EFUNC 74 b=0\n  SC_SETFLAG 23 a=1\n  SC_EFUNC 71 b=1");
    // Hidden while it runs; the message bar's buttons are taken away.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.m_displayFlags[i]) << i;
    EXPECT_EQ(Flag(SysFlag::CalendarShown), 0);
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    EXPECT_STREQ(g.m_buttons.Top().name, "DATECHANGE");
    const bool saved[3] = {m_game->m_dateChange.savedSwitches[0],
                           m_game->m_dateChange.savedSwitches[1],
                           m_game->m_dateChange.savedSwitches[2]};
    EXPECT_TRUE(m_game->m_dateChange.savedCalendarShown);

    g.m_message.lines[0] = "line";
    g.m_run.autoMode = 1;   // toggled while the screen runs
    TickStage(kInputPage);  // the page key closes it when pressed
    TickStage();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.m_displayFlags[i], saved[i]) << i;
    EXPECT_EQ(g.m_run.autoMode, 0);
    EXPECT_TRUE(g.m_message.lines[0].IsEmpty());
    EXPECT_STRNE(g.m_buttons.Top().name, "DATECHANGE");
    EXPECT_EQ(Flag(SysFlag::CalendarShown), 1);
    EXPECT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    EXPECT_EQ(Flag(SysFlag::CalendarDay), 2);
    for (int k = 0; k < DateChangeState::kSprites; ++k)
        EXPECT_EQ(m_game->m_dateChange.sprite[k], -1);
    // Only the calendar display is left in layer 1.
    int used = 0;
    for (int i = 0; i < kSpriteSlotCount; ++i) used += g.GetSprite(1, i)->used;
    EXPECT_EQ(used, CalendarHud::kSprites - 2);  // no tens digits for 9/2
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

}  // namespace
