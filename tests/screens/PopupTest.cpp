/*
 * Checks the menu stage opened over a map scene. The fixture plays a two-destination map to its
 * input step, and a right click or the menu key pushes the popup over it. The popup reaches step
 * 200 with buttons 1 to 6 over a capture of the frozen picture. Closing it must bring the map back
 * to step 100 with its own button context and free the capture sprite and texture. Buttons 2 to 6
 * lead to save, load, configuration, title and exit.
 */
#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "script/SysFlag.h"

namespace {

// Scene 4 is a map with two destinations; the menu opens from it.
const char8_t kMap[] =
    u8R"(
act A
scene 4 0
  type map
  param 0
  next A 5 10 20
  SC_NOP
scene 5 10
  SC_MESSAGE speaker=0
  > 東
scene 5 20
  SC_MESSAGE speaker=0
  > 西
)";

class PopupTest : public StoryTest {
protected:
    // The map, then the menu opened with a right click and its buttons in place.
    void OpenMenu() {
        // Each call replays the map from scene 4, so the loops below start from a fresh map every
        // time.
        Play(kMap, 0, 4, 0);
        ASSERT_TRUE(RunTo(kStageMap, 100));
        Press(kInputRightButton);
        ASSERT_EQ(m_game->m_state.stage, kStagePopup);
        // Step 200 is the menu once its buttons are in place.
        ASSERT_TRUE(RunTo(kStagePopup, 200, 20));
    }
    int UsedSprites(int layer) {
        // Any layer other than 0 counts layer 1.
        const SpriteSlot* slots = layer == 0 ? m_game->m_layer0 : m_game->m_layer1;
        int used = 0;
        for (int i = 0; i < kSpriteSlotCount; ++i) used += slots[i].used ? 1 : 0;
        return used;
    }
    // The used sprites of layer 1 that show texture `texture`.
    std::vector<const SpriteSlot*> SpritesOf(int texture) {
        std::vector<const SpriteSlot*> found;
        for (const SpriteSlot& s : m_game->m_layer1)
            if (s.used && s.texture == texture) found.push_back(&s);
        return found;
    }
    // Back at the map's input with its own buttons, the capture and its texture gone.
    void ExpectBackAtTheMap() {
        CTessera& g = *m_game;
        ASSERT_TRUE(RunTo(kStageMap, 100, 5));
        EXPECT_EQ(Step(kStagePopup), 0);
        // The capture's sprite and its texture tiles must both be gone, not only hidden.
        EXPECT_TRUE(SpritesOf(kMenuCaptureSlot).empty());
        EXPECT_TRUE(g.m_textures[kMenuCaptureSlot].m_tiles.empty());
        EXPECT_EQ(TopContext(), "MAP2");
        EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 5, 6}));
    }
};

TEST_F(PopupTest, OpensOverAFrozenPictureAndEachBackKeyClosesIt) {
    CTessera& g = *m_game;
    for (uint32_t key : {kInputRightButton, kInputCancel, kInputMenu}) {
        SCOPED_TRACE(key);
        OpenMenu();
        EXPECT_EQ(TopContext(), "Popup");
        EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(g.m_state.stageStack.back(), kStageMap);
        // The menu itself does not suspend rendering; the configuration screen below is where that
        // happens.
        EXPECT_FALSE(g.m_renderSuspended);
        // The capture fills the screen from slot 17.
        const std::vector<const SpriteSlot*> capture = SpritesOf(kMenuCaptureSlot);
        ASSERT_EQ(capture.size(), 1u);
        // A single sprite at x 0 showing a 1280×720 source covers the whole screen.
        EXPECT_EQ(capture[0]->xFrom, 0);
        EXPECT_EQ(capture[0]->sourceFrom.right, 1280);
        EXPECT_EQ(capture[0]->sourceFrom.bottom, 720);
        EXPECT_FALSE(g.m_textures[kMenuCaptureSlot].m_tiles.empty());

        Press(key);
        ExpectBackAtTheMap();
    }
}

TEST_F(PopupTest, ButtonsSlideInFromTheRightAndExtraPlayHasNoSaving) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 0;
    for (bool extra : {false, true}) {
        SCOPED_TRACE(extra);
        Play(kMap, 0, 4, 0);
        g.m_run.extraPlay = extra;
        ASSERT_TRUE(RunTo(kStageMap, 100));
        Press(kInputMenu);
        const uint32_t opened = g.m_frameCount - 1;
        // During the slide the menu has an unnamed context without buttons.
        EXPECT_EQ(TopContext(), "");
        const std::vector<const SpriteSlot*> slides = SpritesOf(kMesChipSlot);
        // In extra play two chips are missing; the button list below shows they are buttons 2 and
        // 3.
        ASSERT_EQ(slides.size(), extra ? 4u : 6u);
        for (const SpriteSlot* s : slides) {
            EXPECT_EQ(s->animFlags, kSpriteAnimX);
            EXPECT_EQ(s->xFrom, 1280);
            // Each chip moves on x alone, from 1280 at the right edge to 1119, over 6 frames, and
            // the menu reaches step 200 exactly when the slide ends.
            EXPECT_EQ(s->xTo, 1119);
            EXPECT_EQ(s->endFrame - s->startFrame, 6u);
        }
        ASSERT_TRUE(RunTo(kStagePopup, 200, 20));
        EXPECT_EQ(g.m_frameCount - 1, opened + 6);
        EXPECT_TRUE(SpritesOf(kMesChipSlot).empty());
        EXPECT_EQ(ButtonIds(),
                  extra ? (std::vector<int>{1, 4, 5, 6}) : (std::vector<int>{1, 2, 3, 4, 5, 6}));
        Press(kInputCancel);
        ExpectBackAtTheMap();
    }
}

TEST_F(PopupTest, SaveAndLoadHandTheMenuOverToTheSaveLoadScreen) {
    CTessera& g = *m_game;
    for (int id : {2, 3}) {
        SCOPED_TRACE(id);
        OpenMenu();
        // Set to 1 beforehand to show that the menu clears the second mode entry; the first entry
        // becomes 1 for button 2 and 0 for button 3.
        g_saveLoadMode[1] = 1;
        ClickButton(id);
        Tick();
        // The save/load screen takes the menu's place over the map.
        EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
        EXPECT_EQ(Step(kStageSaveLoad), 0);
        EXPECT_EQ(Step(kStagePopup), 0);
        EXPECT_EQ(g.m_state.stageStack.back(), kStageMap);
        EXPECT_EQ(g_saveLoadMode[0], id == 2 ? 1 : 0);
        EXPECT_EQ(g_saveLoadMode[1], 0);
        EXPECT_NE(TopContext(), "Popup");
        EXPECT_TRUE(g.m_textures[kMenuCaptureSlot].m_tiles.empty());
        // Popping the save/load screen goes straight back to the map, since the menu has already
        // left the stack.
        g.PopStage();
        ExpectBackAtTheMap();
    }
}

TEST_F(PopupTest, TitleIsConfirmedAndANoKeepsTheMenu) {
    CTessera& g = *m_game;
    OpenMenu();
    ClickButton(5);
    Tick();
    ASSERT_EQ(g.m_state.stage, kStageQuery);
    EXPECT_EQ(g_queryQuestion, 0);
    // Query kind 6 is the same index as noConfirm[6], which the end of this test sets to skip the
    // question.
    EXPECT_EQ(g_queryFlagIndex, 6);
    Answer(0);
    Tick();
    EXPECT_EQ(Step(kStagePopup), 200);
    EXPECT_EQ(TopContext(), "Popup");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    ClickButton(5);
    Tick();
    Answer(1);
    // The first tick pops the query, and the second lets the menu act on the yes.
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageTitle), 0);
    EXPECT_EQ(Step(kStagePopup), 0);
    EXPECT_TRUE(g.m_state.stageStack.empty());
    EXPECT_FALSE(g.m_buttons.IsEnabled());
    EXPECT_TRUE(g.m_textures[kMenuCaptureSlot].m_tiles.empty());

    // With the confirmation switched off the menu goes straight to the title.
    g.m_sysData.noConfirm[6] = 1;
    OpenMenu();
    ClickButton(5);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

TEST_F(PopupTest, ConfigurationClosesTheMenuWhenItReturns) {
    CTessera& g = *m_game;
    OpenMenu();
    // Set so the test can see the configuration clear it and the return restore it.
    g.m_state.flags[SysFlag::CalendarShown] = 1;
    ClickButton(4);
    EXPECT_EQ(g.m_state.stage, kStageConfig);
    // The menu waits at step 850 under the configuration, with the display flags and the calendar
    // flag switched off and rendering suspended.
    EXPECT_EQ(Step(kStagePopup), 850);
    for (int i : {0, 1, 2}) EXPECT_FALSE(g.m_displayFlags[i]) << i;
    EXPECT_EQ(g.m_state.flags[SysFlag::CalendarShown], 0);
    EXPECT_TRUE(g.m_renderSuspended);
    EXPECT_NE(TopContext(), "Popup");
    EXPECT_TRUE(g.m_textures[kMenuCaptureSlot].m_tiles.empty());

    // The menu, resumed at 850, restores what it switched off and closes itself back to the map.
    g.PopStage();  // the configuration closes
    Tick();
    for (int i : {0, 1, 2}) EXPECT_TRUE(g.m_displayFlags[i]) << i;
    EXPECT_EQ(g.m_state.flags[SysFlag::CalendarShown], 1);
    ExpectBackAtTheMap();

    // The configuration key opens it as well.
    OpenMenu();
    Press(kInputConfig);
    EXPECT_EQ(g.m_state.stage, kStageConfig);
}

TEST_F(PopupTest, RefusedExitAndTheBossKeyComeBackToTheMenu) {
    CTessera& g = *m_game;
    OpenMenu();
    ClickButton(6);
    EXPECT_EQ(g.m_state.stage, kStageExit);
    // The exit stage sets the quit request when entered; a no answer clears it and returns to the
    // menu.
    EXPECT_TRUE(g_quitRequested);
    Tick();
    Answer(0);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStagePopup);
    EXPECT_FALSE(g_quitRequested);
    Tick();
    EXPECT_EQ(Step(kStagePopup), 200);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    Press(kInputBoss);
    EXPECT_EQ(g.m_state.stage, kStagePopup);  // the minimise stage ran and popped back
    EXPECT_EQ(Step(kStagePopup), 200);
    Press(kInputRightButton);
    ExpectBackAtTheMap();
}

// No free sprite in layer 1: the menu opens without the capture and still works.
TEST_F(PopupTest, AFullSpriteLayerLeavesTheCaptureOut) {
    CTessera& g = *m_game;
    Play(kMap, 0, 4, 0);
    ASSERT_TRUE(RunTo(kStageMap, 100));
    // Marking every layer-1 slot used leaves no slot for the capture.
    for (SpriteSlot& s : g.m_layer1) s.used = 1;
    Press(kInputRightButton);
    ASSERT_TRUE(RunTo(kStagePopup, 200, 20));
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    Press(kInputRightButton);
    ASSERT_TRUE(RunTo(kStageMap, 100, 5));
    // All slots are still used afterwards: the menu freed none of them on closing.
    EXPECT_EQ(UsedSprites(1), kSpriteSlotCount);
}

}  // namespace
