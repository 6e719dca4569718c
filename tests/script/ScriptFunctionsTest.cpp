#include <functional>

#include "AdvFixture.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

using ScriptFunctionsTest = AdvFixture;

struct FunctionCase {
    const char* commands;  // scenario lines run before the page
    std::function<void(CTessera&)> before;
    std::function<void(CTessera&)> check;
};

// Each function's effect on the state of play, seen once the page after it waits for the player.
TEST_F(ScriptFunctionsTest, FunctionsChangeTheStateTheyOwn) {
    const FunctionCase cases[] = {
        {"SC_EFUNC 10 b=7", {}, [](CTessera& g) { EXPECT_LT(g.m_state.result, 7); }},
        {"SC_EFUNC 10 b=-3",
         {},
         [](CTessera& g) {
             EXPECT_GE(g.m_state.result, 0);
             EXPECT_LE(g.m_state.result, 0xFFFF);
         }},
        {"SC_EFUNC 11 b=2", [](CTessera& g) { g.m_run.skipMode = 1; },
         [](CTessera& g) { EXPECT_EQ(g.m_run.skipMode, 1); }},
        {"SC_EFUNC 12 b=500\n  SC_EFUNC 11 b=0\n  SC_EFUNC 13 b=500",
         [](CTessera& g) { g.m_run.autoMode = 1; },
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.flags[500], 2);
             EXPECT_EQ(g.m_run.autoMode, 1);
             EXPECT_EQ(g.m_run.skipMode, 0);
         }},
        {"SC_EFUNC 13 b=1000", [](CTessera& g) { g.m_run.autoMode = 1; },
         [](CTessera& g) { EXPECT_EQ(g.m_run.autoMode, 1); }},
        {"SC_EFUNC 65 b=12", {}, [](CTessera& g) { EXPECT_EQ(g.m_state.fcgParam, 12); }},
        {"SC_EFUNC 72 b=25\n  SC_EFUNC 73 b=8",
         {},
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.flags[SysFlag::Place], 25);
             EXPECT_EQ(g.m_state.flags[SysFlag::TimeOfDay], 8);
         }},
        {"SC_EFUNC 74 b=3",
         {},
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.flags[SysFlag::WindowStyle], 3);
             EXPECT_EQ(g.m_message.tintColor, 0xEF9F98);
         }},
        {"SC_EFUNC 76 b=1",
         {},
         [](CTessera& g) { EXPECT_EQ(g.m_state.flags[SysFlag::ExtraMessageButton], 1); }},
        {"SC_EFUNC 90 b=999\n  SC_EFUNC 90 b=1000\n  SC_EFUNC 94 b=999",
         {},
         [](CTessera& g) {
             EXPECT_EQ(g.m_sceneSeen[999].Get(), 1);
             EXPECT_EQ(g.m_state.result, 1);
         }},
        {"SC_EFUNC 92 b=7 a=3\n  SC_EFUNC 92 b=8 a=4",
         {},
         [](CTessera& g) { EXPECT_EQ(g.m_run.recordedChoices[7], 3); }},
        {"SC_EFUNC 100",
         [](CTessera& g) {
             for (int i = 0; i < 5; ++i) g.m_sceneSeen[i] = 1;
         },
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.result, 1);
             EXPECT_EQ(g.m_state.flags[14], 1);
             EXPECT_EQ(g.m_state.flags[16], 1);
         }},
        {"SC_EFUNC 101",
         [](CTessera& g) {
             for (int i = 0; i < 5; ++i) g.m_sceneSeen[i] = i < 4 ? 1 : 0;
         },
         [](CTessera& g) { EXPECT_EQ(g.m_state.result, 0); }},
    };
    for (const FunctionCase& c : cases) {
        m_boxes.clear();
        Start("act A\nscene 1 0\n  " + std::string(c.commands) +
              "\n  SC_MESSAGE speaker=0\n  > page\n");
        if (c.before) c.before(*m_game);
        ASSERT_TRUE(NextPage()) << c.commands;
        c.check(*m_game);
        EXPECT_EQ(m_boxes, std::vector<std::string>{}) << c.commands;
    }
}

// Hiding the window goes on in the same pass; the end of a replay outside a replay does too,
// and inside one it leaves the ADV stage for the screen that started the replay.
TEST_F(ScriptFunctionsTest, WindowAndReplayFunctions) {
    CTessera& g = *m_game;
    Start(
        "act A\nscene 1 0\n  SC_EFUNC 60\n  SC_SETFLAG 300 a=1\n  SC_EFUNC 91\n"
        "  SC_SETFLAG 301 a=1\n  SC_WAIT 100\n  SC_EFUNC 61\n  SC_MESSAGE speaker=0\n"
        "  > page\n");
    while (Flag(301) == 0 && g.m_frameCount < 50) Tick();
    EXPECT_EQ(Flag(300), 1);
    EXPECT_TRUE(g.m_message.hiddenByScript);
    EXPECT_FALSE(g.m_displayFlags[0]);
    ASSERT_TRUE(NextPage());
    EXPECT_FALSE(g.m_message.hiddenByScript);
    EXPECT_TRUE(g.m_displayFlags[0]);

    Start("act A\nscene 1 0\n  SC_EFUNC 91\n  SC_MESSAGE speaker=0\n  > page\n");
    g.m_run.replaying = 1;
    g.m_run.extraPlay = 1;
    g.m_run.autoMode = 1;
    for (int i = 0; i < 20 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(g.m_run.replaying, 0);
    EXPECT_EQ(g.m_run.extraPlay, 0);
    EXPECT_EQ(g.m_run.autoMode, 0);
    EXPECT_TRUE(g.m_renderSuspended);
}

TEST_F(ScriptFunctionsTest, DatesNormaliseAndTheWeekdayFollowsThem) {
    const std::pair<int32_t, int32_t> dates[] = {
        {1232, 101}, {300, 228}, {229, 301}, {1300, 1231}, {9500, 9901}, {1, 1201}, {2, 1202},
    };
    for (auto [in, out] : dates) EXPECT_EQ(NormalizeDate(in), out) << in;
    EXPECT_EQ(CalendarWeekday(5, 7), 4);
    EXPECT_EQ(CalendarWeekday(99, 7), 0);
    EXPECT_EQ(CalendarWeekday(13, 1), 0);
}

TEST_F(ScriptFunctionsTest, CalendarDisplayFollowsItsFlagsAndTheDateSetting) {
    CTessera& g = *m_game;
    g.m_sysData.showDate = 1;
    g.SetCalendarMonth(95);
    EXPECT_EQ(g.GetCalendarMonth(), 99);
    g.SetCalendarMonth(5);
    g.SetCalendarDay(7);
    // Kind not 1: the flag is set, nothing is drawn.
    g.ShowCalendar(true);
    EXPECT_TRUE(g.IsCalendarShown());
    EXPECT_EQ(g_calendarHud.sprite[CalendarHud::kPlate], -1);

    g.m_state.flags[SysFlag::CalendarKind] = 1;
    g.ShowCalendar(true);
    const auto& hud = g_calendarHud;
    EXPECT_NE(hud.sprite[CalendarHud::kPlate], -1);
    EXPECT_EQ(hud.sprite[CalendarHud::kMonthTens], -1);
    EXPECT_EQ(hud.sprite[CalendarHud::kDayTens], -1);
    const SpriteSlot* month = g.GetSprite(1, hud.sprite[CalendarHud::kMonthUnits]);
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->sourceFrom.left, 500 + 21 * 5);
    const SpriteSlot* weekday = g.GetSprite(1, hud.sprite[CalendarHud::kWeekday]);
    ASSERT_NE(weekday, nullptr);
    EXPECT_EQ(weekday->sourceFrom.left, 468 + 32 * 4);
    g.SlideCalendar(50, true);
    EXPECT_EQ(weekday->xFrom, 116 - 77);

    g.ShowCalendar(false);
    for (int32_t sprite : hud.sprite) EXPECT_EQ(sprite, -1);
    EXPECT_FALSE(g.GetSprite(1, 0)->used);
}

}  // namespace
