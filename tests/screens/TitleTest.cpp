/*
 * Drives the title stage through its tick loop and checks the steps it settles on: after two ticks
 * the main menu waits at step 110, and a screen pushed over it returns through step 100 while the
 * menu is built again. Each test opens a menu through its button ids, pops the pushed stage by
 * hand as the closing screen would, and ticks until the title has rebuilt. The calendar HUD, the
 * notice kept in flag 19, the extras menu's unlock rules, the sound-effect test walk, the layout
 * of the three button sets and the delete-all of the save folder are checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScreenFixture.h"
#include "screens/SpecialScene.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

// Every test starts at the title stage, with the screens' pictures written by WriteChips before
// the first tick.
class TitleTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        WriteChips();
        m_game->m_state.stage = kStageTitle;
    }
    // Set-up and the main menu.
    void Enter() {
        // The first tick runs the set-up step and the second builds the menu, so the step reads
        // 110 afterwards unless a notice is pending.
        Tick();
        Tick();
    }
};

TEST_F(TitleTest, MainMenuOpensItsScreensAndComesBack) {
    CTessera& g = *m_game;
    Enter();
    ASSERT_EQ(Step(kStageTitle), 110);
    EXPECT_EQ(TopContext(), "Title");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 5, 4, 6, 7}));
    EXPECT_EQ(g.m_buttons.GetContextCount(), 2);

    ClickButton(2);  // load
    EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
    EXPECT_EQ(g_saveLoadMode[0], 0);
    EXPECT_EQ(g_saveLoadMode[1], 1);
    // The title stays on the stage stack beneath the load screen, so popping that screen returns
    // here.
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    g.PopStage();  // the save and load screen closes
    // Step 100 rebuilds the menu; its context is on top only after the next tick.
    Tick();
    EXPECT_EQ(Step(kStageTitle), 100);
    Tick();
    EXPECT_EQ(TopContext(), "Title");

    Press(kInputConfig);  // the configuration key
    EXPECT_EQ(g.m_state.stage, kStageConfig);
    // While the configuration screen is open, the title's buttons take no input.
    EXPECT_FALSE(g.m_buttons.IsEnabled());
    g.PopStage();
    Tick();
    Tick();
    EXPECT_EQ(Step(kStageTitle), 110);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    // The boss key goes through Tick rather than Press, and its stage returns control one tick
    // later.
    Tick(kInputBoss);
    EXPECT_EQ(g.m_state.stage, kStageMinimize);
    Tick();  // the minimise stage pops back at once
    EXPECT_EQ(g.m_state.stage, kStageTitle);

    ClickButton(7);  // exit
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageExit);
    EXPECT_TRUE(g_quitRequested);
    // Popping the exit stage stands for a refusal; the global quit request is reset by hand so
    // later ticks do not act on it.
    g.PopStage();  // the player said no
    g_quitRequested = false;
    Tick();
    EXPECT_EQ(Step(kStageTitle), 100);
}

TEST_F(TitleTest, TheCalendarOfAPlayIsRemoved) {
    CTessera& g = *m_game;
    g.m_sysData.showDate = 1;
    g.m_state.flags[SysFlag::CalendarKind] = 1;
    // Builds the calendar plate as a play would leave it, so entering the title has something to
    // remove.
    g.ShowCalendar(true);
    ASSERT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    Enter();
    EXPECT_EQ(g.m_state.flags[SysFlag::CalendarShown], 0);
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);

    // Back from the configuration, which a play may have left with the calendar built.
    Press(kInputConfig);
    ASSERT_EQ(g.m_state.stage, kStageConfig);
    // Builds the calendar again inside the configuration stage; the tick after the pop must remove
    // it once more.
    g.ShowCalendar(true);
    ASSERT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    g.PopStage();
    Tick();
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
}

TEST_F(TitleTest, NoticeOnlyForOneAndOnlyOnce) {
    CTessera& g = *m_game;
    // Value 2 passes through step 150 straight to the menu, while only value 1 stops at step 160
    // with the notice; both clear the persistent and the play flag in one tick.
    for (int value : {2, 1}) {
        SCOPED_TRACE(value);
        g.m_persistentFlags[19] = value;
        g.m_state.flags[19] = value;
        // Step 0 makes the title run its set-up again on the next two ticks.
        Step(kStageTitle) = 0;
        Enter();
        EXPECT_EQ(Step(kStageTitle), 150);
        Tick();
        EXPECT_EQ(g.m_persistentFlags[19].Get(), 0);
        EXPECT_EQ(g.m_state.flags[19], 0);
        if (value == 1) {
            EXPECT_EQ(Step(kStageTitle), 160);
            // Draw position 1 is held while the notice covers the menu and goes back to 0 once it
            // is dismissed.
            EXPECT_EQ(g.m_buttons.Top().drawPosition, 1);
            // The dimming and the notice are two sprites of this game's layer 1.
            const SpriteSlot* dim = g.GetSprite(1, g.m_title.sprites[0].slot);
            const SpriteSlot* notice = g.GetSprite(1, g.m_title.sprites[1].slot);
            ASSERT_NE(dim, nullptr);
            ASSERT_NE(notice, nullptr);
            EXPECT_NE(dim, notice);
            EXPECT_EQ(dim->texture, kDimmingSlot);
            EXPECT_EQ(notice->texture, kScreenBaseSlot);
            Press(kInputOk);
            EXPECT_EQ(g.m_buttons.Top().drawPosition, 0);
        }
        EXPECT_EQ(Step(kStageTitle), 110);
    }
    // With both flags now cleared, a fresh entry goes straight to the menu: the notice shows only
    // once.
    Step(kStageTitle) = 0;
    Enter();
    EXPECT_EQ(Step(kStageTitle), 110);
}

TEST_F(TitleTest, ExtrasMenuOffersOnlyWhatIsUnlockedAndBuilt) {
    CTessera& g = *m_game;
    g.m_persistentFlags[16] = 1;
    // Persistent flag 16 alone unlocks only ids 3 and 9 among these.
    for (int id : {1, 2, 3, 4, 6, 8, 9}) EXPECT_EQ(g.IsOmakeButtonUnlocked(id), id == 3 || id == 9);
    g.m_persistentFlags[8] = 1;
    g.m_settings.addonFound[1] = 1;
    // Flag 8 and the add-on found in slot 1 unlock the rest of these ids, but not 5, which needs
    // flag 18.
    for (int id : {1, 2, 4, 6, 8}) EXPECT_TRUE(g.IsOmakeButtonUnlocked(id));
    EXPECT_FALSE(g.IsOmakeButtonUnlocked(5));

    Enter();
    ClickButton(5);
    Tick();
    EXPECT_EQ(TopContext(), "Omake");
    EXPECT_EQ(ButtonIds(),
              (std::vector<int>{1, 2, 3, 6, 9, 10, 8, 4, 7, 11}));  // the others are not built
    for (auto [id, stage] : {std::pair{9, kStageStorySelect},
                             {11, kStageAppendScenario},
                             {4, kStageKGView},
                             {3, kStageSong},
                             {1, kStageCGMode},
                             {2, kStageReminiscence},
                             {6, kStageEndList},
                             {7, kStageTutorial}}) {
        ClickButton(id);
        EXPECT_EQ(g.m_state.stage, stage);
        g.PopStage();
        Tick();
        // Each screen closed from the extras menu returns to step 210 with the Omake context on
        // top again.
        EXPECT_EQ(Step(kStageTitle), 210);  // back in the extras menu
        EXPECT_EQ(TopContext(), "Omake");
    }
    Press(kInputCancel);
    Tick();
    // The voice messages once persistent flag 18 is set.
    g.m_persistentFlags[18] = 1;
    ClickButton(5);
    Tick();
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 6, 9, 10, 8, 4, 7, 5, 11}));
    ClickButton(5);
    EXPECT_EQ(g.m_state.stage, kStageVoiceMessage);
    // The title waits at step 750 while the voice message stage runs.
    EXPECT_EQ(Step(kStageTitle), 750);
    // The stage is set back directly rather than popped, before the cancel key leaves the extras
    // menu.
    g.m_state.stage = kStageTitle;
    Tick();
    Press(kInputCancel);
    Tick();
    EXPECT_EQ(TopContext(), "Title");
}

TEST_F(TitleTest, SeTestWalksTheTable) {
    CTessera& g = *m_game;
    // Only entries that have both a name and kind 4 are played.
    for (int n : {3, 5, 699}) {
        g.m_seTable[n].name = "se.ogg";
        g.m_seTable[n].kind = 4;
    }
    // Entry 4 has a name but no kind set, so the walk passes over it.
    g.m_seTable[4].name = "nokind.ogg";
    g.m_seTable[0].name = "zero.ogg";
    g.m_seTable[0].kind = 4;
    std::vector<int> played;
    for (int i = 0; i < 5; ++i) {
        g.TestNextSE();
        played.push_back(g_seTestIndex);
    }
    // The walk goes 3, 5, 699, then past the table's end back to entry 0, and from there on to 3
    // again.
    EXPECT_EQ(played, (std::vector<int>{3, 5, 699, 0, 3}));
    // The index is a global that outlives this test, so it is put back.
    g_seTestIndex = 0;
}

// Every button of the title's three menus lies inside the 1280 x 720 picture, and none covers
// another of its menu.
TEST(TitleButtonSets, MenusLieInsideTheScreenWithoutOverlap) {
    const std::span<const ButtonDef> menus[] = {buttonsets::Title(), buttonsets::Omake(),
                                                buttonsets::Init()};
    for (std::span<const ButtonDef> menu : menus) {
        for (size_t i = 0; i < menu.size(); ++i) {
            const ButtonRect& r = menu[i].screen;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 1280 && r.bottom <= 720)
                << "button " << menu[i].id << " at " << r.left << "," << r.top << "-" << r.right
                << "," << r.bottom;
            for (size_t j = i + 1; j < menu.size(); ++j) {
                const ButtonRect& o = menu[j].screen;
                // Two rectangles keep apart when one lies wholly to one side of the other; edges
                // that only touch count as apart.
                EXPECT_TRUE(r.right <= o.left || o.right <= r.left || r.bottom <= o.top ||
                            o.bottom <= r.top)
                    << "buttons " << menu[i].id << " and " << menu[j].id;
            }
        }
    }
}

TEST_F(TitleTest, DeleteAllAfterTheQuery) {
    CTessera& g = *m_game;
    WriteBytes(SavePath("gamesave.sav"), {1, 2, 3});
    WriteBytes(SavePath("thumb000.thm"), {1});
    WriteBytes(SavePath("THUMB151.thm"), {1});
    WriteBytes(SavePath("keep.dat"), {1});
    // A folder whose name looks like a thumbnail must survive, since only files are deleted.
    std::filesystem::create_directories(SavePath("thumb_dir.thm"));
    // Return-point files go; names of another form and a folder stay. The program writes its
    // names in lower case, so a name in other letters is another program's file.
    const char* returnPoints[] = {"rs0000abcd.dat", "rsffffffff.dat", "rs12345678.dat",
                                  "rs0000001f.dat"};
    // Return-point files must be rs, exactly eight lower-case hex digits and .dat; every other
    // form here stays, while thumbnail names match in any case, as THUMB151.thm shows.
    const char* others[] = {"rs1234.dat",     "rsnotes0.dat",    "rs0000abcd.dat.bak",
                            "rs0000abcg.dat", "system.dat",      "RS12345678.dat",
                            "Rs12345678.dat", "rs12345678.DAT",  "rs0000001F.dat",
                            "rs1234567.dat",  "rs123456789.dat", "rs12345678.dat.bak",
                            "rs1234567g.dat", "rs+1234567.dat",  "rs 1234567.dat"};
    for (const char* name : returnPoints) WriteBytes(SavePath(name), {1});
    for (const char* name : others) WriteBytes(SavePath(name), {1});
    // A folder with a return-point name is left alone as well.
    std::filesystem::create_directories(SavePath("rs00000000.dat"));
    g.m_sysData.quickSaveRing = 3;
    g.m_sysData.fastEffects = 1;
    Enter();
    ClickButton(6);
    Tick();
    EXPECT_EQ(TopContext(), "Init");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3}));

    ClickButton(1);
    EXPECT_EQ(g.m_state.stage, kStageQuery);
    // Query flag 12 is also the index of noConfirm that skips the question further down.
    EXPECT_EQ(g_queryFlagIndex, 12);
    // Answer 0 means no, so every file is left in place and the menu returns to step 310.
    g_queryAnswer = 0;  // as the query leaves it
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(kStageTitle), 310);
    EXPECT_TRUE(std::filesystem::exists(SavePath("gamesave.sav")));

    g.m_sysData.noConfirm[12] = 1;  // no question asked
    ClickButton(1);
    Tick();
    EXPECT_EQ(Step(kStageTitle), 310);
    EXPECT_FALSE(std::filesystem::exists(SavePath("gamesave.sav")));
    EXPECT_FALSE(std::filesystem::exists(SavePath("thumb000.thm")));
    EXPECT_FALSE(std::filesystem::exists(SavePath("THUMB151.thm")));
    EXPECT_TRUE(std::filesystem::exists(SavePath("keep.dat")));
    EXPECT_TRUE(std::filesystem::exists(SavePath("thumb_dir.thm")));
    for (const char* name : returnPoints)
        EXPECT_FALSE(std::filesystem::exists(SavePath(name))) << name;
    for (const char* name : others) EXPECT_TRUE(std::filesystem::exists(SavePath(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(SavePath("rs00000000.dat")));
    // Deleting everything also resets the configuration and leaves a font change pending.
    EXPECT_EQ(g.m_sysData.fastEffects, 0);  // configuration back to its defaults
    EXPECT_EQ(TopContext(), "Init");
    EXPECT_TRUE(g_fontChangePending);

    Press(kInputCancel);
    Tick();
    EXPECT_EQ(TopContext(), "Title");
}

TEST_F(TitleTest, NewGameNeedsItsScene) {
    CTessera& g = *m_game;
    // With the story table cleared there is no scene to start, so New Game leaves the title at its
    // menu step.
    SST::Reset();
    Enter();
    ClickButton(1);  // no scenario: the title stays as it was
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageTitle), 110);
}

}  // namespace
