/*
 * Tests the tutorial chapter list opened over the title. Each test packs a three-chapter scenario
 * and the tutorial art, and sets the tut* keys through SST so that chapters sit at jumps of act A,
 * scene 1. It opens the list by pushing the tutorial stage and ticking until its step is 100.
 * Persistent flag 2 decides how many chapter buttons appear. Picking one plays the chapter on the
 * ADV stage with the tutorial kept below it on the stack, and the list comes back at the end.
 */
#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "engine/Cp932Literal.h"
#include "screens/SpecialScene.h"
#include "script/SysFlag.h"

namespace {

// The chapters are jumps 0, 10 and 20 of scene 1 of act A; each is one page.
const char8_t kChapters[] =
    u8R"(
act A
scene 1 0
  SC_MESSAGE speaker=0
  > 一章
scene 1 10
  SC_MESSAGE speaker=0
  > 二章
scene 1 20
  SC_MESSAGE speaker=0
  > 三章
)";

class TutorialTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        WriteScenario(kChapters);
        Archive("chip.fpk",
                {{"TutChip.kg", Kg(64, 64, 0xffffffff)}, {"TutBase.bmp", Png(32, 18, 0xff204060)}});
        SST::Reset();
        // With base 0 and step 10, button 12 plays jump 0 and button 14 plays jump 20, which are
        // the first and third chapters of kChapters.
        SST::Parse("tutact=A\ntutscene=1\ntutchapterbase=0\ntutchapterparitem=10\n");
        CTessera& g = *m_game;
        g.ResetGameState();
        g.SetStage(kStageTitle);
    }
    void TearDown() override {
        SST::Reset();
        StoryTest::TearDown();
    }
    void Open() {
        m_game->PushStage(kStageTutorial);
        Tick();
        Tick();
        // Two ticks take the fresh stage to step 100, where the list waits for input.
        ASSERT_EQ(Step(kStageTutorial), 100);
    }
};

TEST_F(TutorialTest, ChaptersOpenAsTheFlagGrows) {
    CTessera& g = *m_game;
    // Flag value f shows f + 1 chapter buttons, capped at three, so flags 2 and 3 give the same
    // list. Buttons 1 and 2 are always there.
    const std::vector<int> expected[] = {
        {1, 2, 12}, {1, 2, 12, 13}, {1, 2, 12, 13, 14}, {1, 2, 12, 13, 14}};
    for (int flag = 0; flag < 4; ++flag) {
        SCOPED_TRACE(flag);
        g.m_persistentFlags[2] = flag;
        Open();
        EXPECT_EQ(TopContext(), "TUTORIAL");
        EXPECT_EQ(ButtonIds(), expected[flag]);
        EXPECT_FALSE(g.m_renderSuspended);
        // Holding the cancel key leaves at once, without a new press.
        g.m_inputNow = g.m_inputPrev = kInputCancel;
        Tick(kInputCancel);
        Tick();
        EXPECT_EQ(g.m_state.stage, kStageTitle);
        EXPECT_EQ(Step(kStageTutorial), 0);
        EXPECT_NE(TopContext(), "TUTORIAL");
        // Leaving is expected to empty texture slot 8 as well as pop the list context.
        EXPECT_TRUE(g.m_textures[8].m_tiles.empty());
    }
}

TEST_F(TutorialTest, AChapterPlaysAndTheListComesBack) {
    CTessera& g = *m_game;
    g.m_persistentFlags[2] = 2;
    Open();
    ClickButton(14);
    ASSERT_EQ(g.m_state.stage, kStageAdv);
    // Step 300 is where the tutorial waits under the chapter. extraPlay set and restartAtEnd
    // cleared make the end of the story come back here rather than restart play.
    EXPECT_EQ(Step(kStageTutorial), 300);
    EXPECT_EQ(g.m_state.stageStack.back(), kStageTutorial);
    EXPECT_EQ(g.m_run.extraPlay, 1);
    EXPECT_EQ(g.m_run.restartAtEnd, 0);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "三章"_sj);
    // In a play from the extras the bar cannot save.
    EXPECT_FALSE(HasButton(5));

    Press(kInputPage);
    // The page key ends the one-page chapter, and within 20 ticks the list is back at step 100
    // with both run flags restored.
    ASSERT_TRUE(RunTo(kStageTutorial, 100, 20));
    EXPECT_EQ(g.m_run.extraPlay, 0);
    EXPECT_EQ(g.m_run.restartAtEnd, 1);
    EXPECT_EQ(TopContext(), "TUTORIAL");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 12, 13, 14}));
    EXPECT_EQ(g.m_buttons.GetContextCount(), 2);  // the root and the list
    EXPECT_FALSE(g.m_message.shown);
    EXPECT_FALSE(g.m_displayFlags[1]);
    EXPECT_TRUE(g.m_buttons.IsEnabled());

    // The first chapter from the list again.
    ClickButton(12);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "一章"_sj);
}

TEST_F(TutorialTest, AChapterThatCannotLoadLeavesTheList) {
    CTessera& g = *m_game;
    // Act A has no scene 7, so the chapter cannot load and the list stays as it was.
    SST::Parse("tutscene=7\n");
    Open();
    ClickButton(12);
    EXPECT_EQ(g.m_state.stage, kStageTutorial);
    EXPECT_EQ(Step(kStageTutorial), 100);
    EXPECT_EQ(TopContext(), "TUTORIAL");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 12}));

    // A step so large that base + 2 × step would wrap round onto jump 10: nothing there.
    SST::Parse("tutscene=1\ntutchapterbase=12\ntutchapterparitem=2147483647\n");
    g.m_persistentFlags[2] = 2;
    // Button 1 returns to the title, so the next Open rebuilds the list with three chapters under
    // the new keys.
    ClickButton(1);
    Tick();
    Open();
    ClickButton(14);
    EXPECT_EQ(g.m_state.stage, kStageTutorial);
    EXPECT_EQ(Step(kStageTutorial), 100);
}

TEST_F(TutorialTest, EndTheGameAsksAndANoComesBack) {
    CTessera& g = *m_game;
    Open();
    ClickButton(2);
    EXPECT_EQ(g.m_state.stage, kStageExit);
    // Step 400 is where the tutorial waits under the exit query. Answer(0) declines it, and one
    // more tick after the pop restores step 100.
    EXPECT_EQ(Step(kStageTutorial), 400);
    Tick();
    Answer(0);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTutorial);
    Tick();
    EXPECT_EQ(Step(kStageTutorial), 100);
    ClickButton(1);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

// The title's extras menu opens the list and comes back to the extras menu.
TEST_F(TutorialTest, TheExtrasMenuOpensIt) {
    CTessera& g = *m_game;
    Archive("chip.fpk", {{"TutChip.kg", Kg(64, 64, 0xffffffff)},
                         {"TutBase.bmp", Png(32, 18, 0xff204060)},
                         {"titlechip.kg", Kg(64, 64, 0xffffffff)},
                         {"titlechip3.kg", Kg(64, 64, 0xffffffff)},
                         {"beta.kg", Kg(8, 8, 0xff000000)},
                         {"title.bmp", Png(32, 18, 0xff204060)}});
    // The title restarts from step 0, and three ticks build its buttons. Button 5 opens the extras
    // menu and its button 7 opens the tutorial.
    Step(kStageTitle) = 0;
    for (int i = 0; i < 3; ++i) Tick();
    ClickButton(5);
    Tick();
    ASSERT_EQ(TopContext(), "Omake");
    ClickButton(7);
    EXPECT_EQ(g.m_state.stage, kStageTutorial);
    ASSERT_TRUE(RunTo(kStageTutorial, 100, 5));
    Press(kInputRightButton);
    Tick();
    // The right button leaves the list, and the title resumes at step 210 with the extras context
    // on top.
    ASSERT_TRUE(RunTo(kStageTitle, 210, 5));
    EXPECT_EQ(TopContext(), "Omake");
}

}  // namespace
