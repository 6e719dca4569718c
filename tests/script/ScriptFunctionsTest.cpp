/*
 * Checks the numbered SC_EFUNC functions and the calendar helpers against the game state they
 * change. Table-driven cases each run a few scenario lines followed by a message page, may prepare
 * the game first, and inspect the state once NextPage reaches that page; successful cases must
 * raise no box and refused ones exactly one. Standing pictures and a decoration definition come
 * from Cast, which fills the CG table and decoration list before the script runs. The calendar
 * tests call NormalizeDate, CalendarWeekday and the CTessera calendar methods directly and read
 * the sprites they take in layer 1.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AdvFixture.h"
#include "engine/Cp932Literal.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

using ScriptFunctionsTest = AdvFixture;

// One decoration definition in JSON: id 2 with anchor 7 and an x offset of 3, which SC_EFUNC 201
// overrides in the decoration case below.
constexpr char kDecorationDefs[] =
    "[{\"id\": 2, \"texture\": \"ribbon.kg\", \"anchor\": 7, \"offsetx\": 3}]";

// Standing pictures 5 and 6 and one decoration definition (id 2).
void Cast(CTessera& g) {
    // Both entries use the same texture with the KG kind, so SC_CG 5 and SC_CG 6 place standing
    // pictures.
    for (int n : {5, 6}) g.m_cgTable[n] = {"chara.kg", kTableKG, 0};
    g.m_decorations.Clear();
    // The length leaves out the terminating NUL; the list is cleared first because Cast runs once
    // per case on the same game.
    ASSERT_TRUE(g.m_decorations.Parse(kDecorationDefs, sizeof kDecorationDefs - 1));
}

// Game flags 200-203 hold the rectangle (10, 20, 330, 200).
constexpr char kViewportFlags[] =
    "SC_SETFLAG 200 a=10\n  SC_SETFLAG 201 a=20\n  SC_SETFLAG 202 a=330\n  "
    "SC_SETFLAG 203 a=200\n  ";

// Compares edge by edge so that a failure names the edge that differs.
void ExpectRect(const RECT& r, RECT expected) {
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
}

// Slot 0 runs the motion for `length` frames.
std::function<void(CTessera&)> Motion(int32_t kind, uint32_t length) {
    // Captures kind and length by value so the checker outlives this call; the length is moveEnd -
    // moveStart of slot 0.
    return [=](CTessera& g) {
        EXPECT_EQ(g.m_standing[0].motion, kind);
        EXPECT_EQ(g.m_standing[0].moveEnd - g.m_standing[0].moveStart, length);
    };
}

struct FunctionCase {
    std::string commands;  // scenario lines run before the page
    // Runs after Start and before the page is reached, so it can set run state or the CG table
    // that the commands then see; check runs once NextPage returns.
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
             // With a negative b the result is only bounded to 0..0xFFFF.
             EXPECT_GE(g.m_state.result, 0);
             EXPECT_LE(g.m_state.result, 0xFFFF);
         }},
        {"SC_EFUNC 11 b=2", [](CTessera& g) { g.m_run.skipMode = 1; },
         [](CTessera& g) { EXPECT_EQ(g.m_run.skipMode, 1); }},
        {"SC_EFUNC 12 b=500\n  SC_EFUNC 11 b=0\n  SC_EFUNC 13 b=500",
         [](CTessera& g) { g.m_run.autoMode = 1; },
         [](CTessera& g) {
             // Flag 500 ends at 2 after the sequence; SC_EFUNC 11 b=0 clears skip mode while the
             // auto mode set beforehand stays on.
             EXPECT_EQ(g.m_state.flags[500], 2);
             EXPECT_EQ(g.m_run.autoMode, 1);
             EXPECT_EQ(g.m_run.skipMode, 0);
         }},
        {"SC_EFUNC 13 b=1000", [](CTessera& g) { g.m_run.autoMode = 1; },
         [](CTessera& g) { EXPECT_EQ(g.m_run.autoMode, 1); }},
        {"SC_EFUNC 65 b=12", {}, [](CTessera& g) { EXPECT_EQ(g.m_state.display.fcgParam, 12); }},
        {"SC_EFUNC 72 b=25\n  SC_EFUNC 73 b=8",
         {},
         [](CTessera& g) {
             // Place and time of day take b as given when in range; 26 and -1 are refused in the
             // bad-command table.
             EXPECT_EQ(g.m_state.flags[SysFlag::Place], 25);
             EXPECT_EQ(g.m_state.flags[SysFlag::TimeOfDay], 8);
         }},
        {"SC_EFUNC 74 b=3",
         {},
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.flags[SysFlag::WindowStyle], 3);
             // Window style 3 also sets the message tint colour checked here.
             EXPECT_EQ(g.m_message.tintColor, 0xEF9F98);
         }},
        {"SC_EFUNC 76 b=1",
         {},
         [](CTessera& g) { EXPECT_EQ(g.m_state.flags[SysFlag::ExtraMessageButton], 1); }},
        {"SC_EFUNC 90 b=999\n  SC_EFUNC 90 b=1000\n  SC_EFUNC 94 b=999",
         {},
         [](CTessera& g) {
             // Scene 999 is marked seen while b=1000 adds no box, and result is 1 after SC_EFUNC
             // 94 b=999.
             EXPECT_EQ(g.m_sceneSeen[999].Get(), 1);
             EXPECT_EQ(g.m_state.result, 1);
         }},
        {"SC_EFUNC 92 b=7 a=3\n  SC_EFUNC 92 b=8 a=4",
         {},
         [](CTessera& g) { EXPECT_EQ(g.m_run.recordedChoices[7], 3); }},
        {"SC_EFUNC 100",
         [](CTessera& g) {
             // Scenes 0 to 4 all seen: SC_EFUNC 100 sets result and flags 14 and 16 to 1.
             for (int i = 0; i < 5; ++i) g.m_sceneSeen[i] = 1;
         },
         [](CTessera& g) {
             EXPECT_EQ(g.m_state.result, 1);
             EXPECT_EQ(g.m_state.flags[14], 1);
             EXPECT_EQ(g.m_state.flags[16], 1);
         }},
        {"SC_EFUNC 101",
         [](CTessera& g) {
             // Scene 4 unseen: SC_EFUNC 101 leaves result at 0.
             for (int i = 0; i < 5; ++i) g.m_sceneSeen[i] = i < 4 ? 1 : 0;
         },
         [](CTessera& g) { EXPECT_EQ(g.m_state.result, 0); }},
        {"SC_CG 5 pos=1\n  SC_CG 6 pos=2\n  SC_EFUNC 40 b=2", Cast,
         [](CTessera& g) {
             // pos=2 puts CG 6 in slot 1, so SC_EFUNC 40 b=2 shakes slot 1 and sets its kgFlags
             // entry to 1 while slot 0 stays still.
             EXPECT_FALSE(g.m_standing[0].shake);
             EXPECT_TRUE(g.m_standing[1].shake);
             EXPECT_EQ(g.m_state.display.kgFlags[1], 1);
         }},
        {"SC_CG 5 pos=1\n  SC_EFUNC 40 b=1\n  SC_EFUNC 41 b=1", Cast,
         [](CTessera& g) {
             // SC_EFUNC 41 undoes 40: both the shake and the kgFlags entry are cleared.
             EXPECT_FALSE(g.m_standing[0].shake);
             EXPECT_EQ(g.m_state.display.kgFlags[0], 0);
         }},
        {"SC_CG 5 pos=1\n  SC_EFUNC 42 b=1", Cast, Motion(kMotionDip, 20u)},
        {"SC_CG 5 pos=1\n  SC_EFUNC 43 b=1",
         [](CTessera& g) {
             Cast(g);
             // Fast effects quarter the 30-frame slow dip; 30 / 4 = 7.5 is truncated to 7.
             g.m_sysData.fastEffects = 1;
         },
         Motion(kMotionSlowDip, 7u)},  // 30 frames quartered
        {"SC_CG 5 pos=1\n  SC_EFUNC 44 b=1", Cast, Motion(kMotionFadeOut, 30u)},
        {"SC_CG 5 pos=1\n  SC_EFUNC 45 b=1", Cast, Motion(kMotionFall, 60u)},
        {"SC_CG 5 pos=1\n  SC_EFUNC 46 b=1", Cast,
         [](CTessera& g) {
             // An aura marks kgFlags with 2, a shake with 1.
             EXPECT_TRUE(g.m_standing[0].aura);
             EXPECT_EQ(g.m_standing[0].auraPeriod, 60);
             EXPECT_EQ(g.m_state.display.kgFlags[0], 2);
         }},
        {"SC_CG 5 pos=1\n  SC_EFUNC 46 b=1\n  SC_EFUNC 47 b=1", Cast,
         [](CTessera& g) {
             // SC_EFUNC 47 removes the aura and returns the kgFlags entry to 0.
             EXPECT_FALSE(g.m_standing[0].aura);
             EXPECT_EQ(g.m_state.display.kgFlags[0], 0);
         }},
        {"SC_CG 5 pos=1\n  SC_CG 6 pos=2\n  SC_EFUNC 30", Cast,
         [](CTessera& g) {
             // SC_EFUNC 30 frees every standing slot, both pictures placed above included.
             for (const StandingImageSlot& s : g.m_standing) EXPECT_FALSE(s.used);
         }},
        {"SC_CG 5 pos=1\n  SC_EFUNC 200 b=1 a=2\n  SC_EFUNC 201 b=1 a=-5\n  "
         "SC_EFUNC 202 b=1 a=7\n  SC_EFUNC 203 b=1 a=1500\n  SC_EFUNC 204 b=1 a=45",
         Cast,
         [](CTessera& g) {
             // Id 2 brings anchor 7 from its definition; 201 and 202 set the offsets, 203 divides
             // a by 1000 so that 1500 gives 1.5, and 204 sets the angle.
             const DecorationPlacement& d = g.m_standing[0].decoration;
             EXPECT_EQ(d.id, 2);
             EXPECT_EQ(d.anchor, 7);
             EXPECT_EQ(d.offsetX, -5);
             EXPECT_EQ(d.offsetY, 7);
             EXPECT_FLOAT_EQ(d.scale, 1.5f);
             EXPECT_EQ(d.angle, 45);
         }},
        {"SC_CG 5 pos=1\n  SC_EFUNC 200 b=1 a=2\n  SC_EFUNC 200 b=1 a=-1", Cast,
         [](CTessera& g) { EXPECT_EQ(g.m_standing[0].decoration.id, -1); }},
        // Kept across the background change of its pass.
        {std::string(kViewportFlags) + "SC_BLACK 0\n  SC_EFUNC 85 b=200",
         {},
         [](CTessera& g) {
             // SC_BLACK 0 runs before SC_EFUNC 85, so its background change cannot clear the
             // viewport set after it; 85 reads flags 200 to 203 as left, top, right and bottom.
             EXPECT_TRUE(g.m_viewportSet);
             ExpectRect(g.m_viewport, {10, 20, 330, 200});
             EXPECT_EQ(g.m_state.flags[SysFlag::ViewportFlag], 200);
         }},
        {std::string(kViewportFlags) + "SC_EFUNC 85 b=200\n  SC_EFUNC 85 b=99",
         {},
         [](CTessera& g) {
             // A second SC_EFUNC 85 with b=99 turns the viewport off, yet the flag records 99.
             EXPECT_FALSE(g.m_viewportSet);
             EXPECT_EQ(g.m_state.flags[SysFlag::ViewportFlag], 99);
         }},
        {std::string(kViewportFlags) + "SC_EFUNC 86 b=200 a=500",
         {},
         [](CTessera& g) {
             // SC_EFUNC 86 animates toward the rectangle from flags 200 to 203; a=500 gives 30
             // frames here.
             EXPECT_TRUE(g.m_viewportAnimating);
             ExpectRect(g.m_viewportAnim.to, {10, 20, 330, 200});
             EXPECT_EQ(g.m_viewportAnim.duration, 30u);
             EXPECT_EQ(g.m_state.flags[SysFlag::ViewportFlag], 200);
         }},
        {"SC_EFUNC 86 b=5 a=-100",
         {},
         [](CTessera& g) {
             // b=5 gives the full 1280 by 720 screen as the target.
             ExpectRect(g.m_viewportAnim.to, {0, 0, 1280, 720});
             EXPECT_EQ(g.m_viewportAnim.duration, 15u);  // 0 frames: the default length
             EXPECT_EQ(g.m_state.flags[SysFlag::ViewportFlag], 5);
         }},
    };
    for (const FunctionCase& c : cases) {
        m_boxes.clear();
        // Every case ends in a message page so that NextPage has a point to stop at.
        Start("act A\nscene 1 0\n  " + c.commands + "\n  SC_MESSAGE speaker=0\n  > page\n");
        if (c.before) c.before(*m_game);
        ASSERT_TRUE(NextPage()) << c.commands;
        c.check(*m_game);
        // A successful call must raise no box at all.
        EXPECT_EQ(m_boxes, std::vector<std::string>{}) << c.commands;
    }
}

// A missing character, aura or decoration and a bad viewport flag are reported, and the function
// changes nothing.
TEST_F(ScriptFunctionsTest, RefusedCallsShowTheirMessage) {
    // Each case expects exactly this one box; the lines SC_SETFLAG 30 a=7 give the flag read at
    // the end the value 7 it must keep.
    const std::pair<const char*, const char*> cases[] = {
        {"SC_EFUNC 40 b=3", "立ちキャラ揺れON: 指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 41 b=3", "立ちキャラ揺れOFF: 指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 42 b=3", "立ちキャラ縦ゆれ: 指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 43 b=3", "立ちキャラ縦ゆれ(SLOW): 指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 44 b=3", "指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 45 b=3", "立ちキャラ倒れこみ: 指定位置には立ちキャラがありません"_sj},
        {"SC_EFUNC 46 b=3", "指定位置には立ちキャラがありません"_sj},
        {"SC_CG 5 pos=1\n  SC_EFUNC 47 b=1", "指定のキャラに追加エフェクトはありません"_sj},
        {"SC_SETFLAG 30 a=7\n  SC_EFUNC 85 b=997", "ビューポートの指定がおかしいです"_sj},
        {"SC_SETFLAG 30 a=7\n  SC_EFUNC 86 b=-1", "ビューポートの指定がおかしいです"_sj},
        {"SC_EFUNC 200 b=1 a=2", "立ちキャラ飾り: 指定位置には立ちキャラがありません(1)"_sj},
        {"SC_CG 5 pos=1\n  SC_EFUNC 200 b=1 a=9",
         "立ちキャラ飾り: 指定の飾りが見つかりません(9)"_sj},
        {"SC_EFUNC 201 b=4 a=9",
         "立ちキャラ飾り(offsetx): 指定位置には立ちキャラがありません(4)"_sj},
        {"SC_CG 5 pos=1\n  SC_EFUNC 202 b=1 a=9",
         "立ちキャラ飾り(offsety): 指定位置には飾りがありません(1)"_sj},
        {"SC_EFUNC 203 b=1 a=9", "立ちキャラ飾り(scale): 指定位置には立ちキャラがありません(1)"_sj},
        {"SC_CG 5 pos=1\n  SC_EFUNC 204 b=1 a=9",
         "立ちキャラ飾り(rotation): 指定位置には飾りがありません(1)"_sj},
    };
    CTessera& g = *m_game;
    for (const auto& [commands, box] : cases) {
        m_boxes.clear();
        Start("act A\nscene 1 0\n  " + std::string(commands) +
              "\n  SC_MESSAGE speaker=0\n  > page\n");
        // Cast runs after Start but before NextPage, so the table is ready when a case's SC_CG
        // runs; functions 40 to 46 with b=3 find no picture, since nothing is placed there.
        Cast(g);
        ASSERT_TRUE(NextPage()) << commands;
        EXPECT_EQ(m_boxes, std::vector<std::string>{box}) << commands;
        // Slot 0 holds CG 5 in the cases that place it; none of its motion, shake, aura or
        // decoration may change.
        const StandingImageSlot& s = g.m_standing[0];
        EXPECT_EQ(s.motion, kMotionNone) << commands;
        EXPECT_FALSE(s.shake || s.aura) << commands;
        EXPECT_EQ(s.decoration.id, -1) << commands;
        EXPECT_FALSE(g.m_viewportSet || g.m_viewportAnimating) << commands;
        const int32_t viewportFlag = g.m_state.flags[SysFlag::ViewportFlag];
        EXPECT_TRUE(viewportFlag == 0 || viewportFlag == 7) << commands;  // as it was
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
    // The loop above ticks until the marker after SC_EFUNC 91 is set, at most 50 frames; flag 300
    // shows that hiding the window did not end the pass.
    EXPECT_EQ(Flag(300), 1);
    EXPECT_TRUE(g.m_message.hiddenByScript);
    EXPECT_FALSE(g.m_displayFlags[0]);
    // The page lies past SC_WAIT 100 and SC_EFUNC 61, which shows the window again.
    ASSERT_TRUE(NextPage());
    EXPECT_FALSE(g.m_message.hiddenByScript);
    EXPECT_TRUE(g.m_displayFlags[0]);

    Start("act A\nscene 1 0\n  SC_EFUNC 91\n  SC_MESSAGE speaker=0\n  > page\n");
    // With replaying set, SC_EFUNC 91 leaves the ADV stage for the title within 20 ticks and
    // clears the three run flags set here.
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
    // Dates are month * 100 + day and roll over both ways: 1232 becomes January 1, 300 (March 0)
    // February 28, 229 March 1 with 28 February days, 1300 December 31, and month 0 in 1 and 2
    // becomes December.
    const std::pair<int32_t, int32_t> dates[] = {
        {1232, 101}, {300, 228}, {229, 301}, {1300, 1231}, {9500, 9901}, {1, 1201}, {2, 1202},
    };
    for (auto [in, out] : dates) EXPECT_EQ(NormalizeDate(in), out) << in;
    // CalendarWeekday takes the month, then the day; May 7 is weekday 4, which the weekday sprite
    // below uses.
    EXPECT_EQ(CalendarWeekday(5, 7), 4);
    EXPECT_EQ(CalendarWeekday(99, 7), 0);
    EXPECT_EQ(CalendarWeekday(13, 1), 0);
}

TEST_F(ScriptFunctionsTest, CalendarDisplayFollowsItsFlagsAndTheDateSetting) {
    CTessera& g = *m_game;
    g.m_sysData.showDate = 1;
    // Month 95 is stored as 99, as NormalizeDate turns 9500 into 9901 above.
    g.SetCalendarMonth(95);
    EXPECT_EQ(g.GetCalendarMonth(), 99);
    g.SetCalendarMonth(5);
    g.SetCalendarDay(7);
    // Kind not 1: the flag is set, nothing is drawn.
    g.ShowCalendar(true);
    EXPECT_TRUE(g.IsCalendarShown());
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);

    g.m_state.flags[SysFlag::CalendarKind] = 1;
    g.ShowCalendar(true);
    const auto& hud = m_game->m_calendarHud;
    EXPECT_NE(hud.sprite[CalendarHud::kPlate], -1);
    // A one-digit month and day draw no tens sprite.
    EXPECT_EQ(hud.sprite[CalendarHud::kMonthTens], -1);
    EXPECT_EQ(hud.sprite[CalendarHud::kDayTens], -1);
    const SpriteSlot* month = g.GetSprite(1, hud.sprite[CalendarHud::kMonthUnits]);
    ASSERT_NE(month, nullptr);
    // Month digits sit 21 pixels apart from x 500 in the source picture, so month 5 starts at 605.
    EXPECT_EQ(month->sourceFrom.left, 500 + 21 * 5);
    const SpriteSlot* weekday = g.GetSprite(1, hud.sprite[CalendarHud::kWeekday]);
    ASSERT_NE(weekday, nullptr);
    // Weekday names sit 32 pixels apart from x 468, so weekday 4 starts at 596.
    EXPECT_EQ(weekday->sourceFrom.left, 468 + 32 * 4);
    g.SlideCalendar(50, true);
    // SlideCalendar(50, true) moves the weekday sprite's start x to 39, read through the same
    // pointer.
    EXPECT_EQ(weekday->xFrom, 116 - 77);

    g.ShowCalendar(false);
    // Hiding releases every HUD sprite id, and slot 0 of layer 1 is free again.
    for (int32_t sprite : hud.sprite) EXPECT_EQ(sprite, -1);
    EXPECT_FALSE(g.GetSprite(1, 0)->used);
}

}  // namespace
