/*
 * Tests the game's stage machine on the fixture's game object. ResetGameState sets the start
 * values, and PushStage, PopStage and SetStage move between stages while each stage's step word
 * stays. RequestQuit enters the exit sequence, RestoreStageSnapshot replaces the stage, steps and
 * stack, and SetMessageFontName marks a font change. Errors show up as captured message boxes,
 * "caption|text" in CP932. Tests that set process-wide globals or the snapshot put them back at
 * the end, so later tests start from the same values.
 */
#include "CoreFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"

using StageTest = CoreTest;

// Every field is moved away from its start value first, so each expectation below tells a reset
// field (stage, steps, stack, display slots) apart from a kept one (fcg, reserved, flags).
TEST_F(StageTest, ResetGivesTheStartValuesAndKeepsTheFaceCg) {
    GameState& s = m_game->m_state;
    s.display.fcg = 77;
    s.stageStack = {3, 4};
    s.step[13] = 500;
    s.reserved[3] = 9;
    s.flags[10] = 5;
    m_game->ResetGameState();
    EXPECT_EQ(s.stage, kStageStart);
    for (int32_t step : s.step) EXPECT_EQ(step, 0);
    EXPECT_TRUE(s.stageStack.empty());
    // The unsigned pattern cast to int32_t is the most negative 32-bit value, and that is what the
    // reset stores for the background CG.
    EXPECT_EQ(s.display.bgCg, static_cast<int32_t>(0x80000000u));
    for (int32_t v : {s.display.bgm, s.display.kgSlot14, s.display.loopSe, s.display.bgVoice,
                      s.display.movie, s.display.fcgParam})
        EXPECT_EQ(v, -1);
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(s.display.kgNo[p], -1);
        EXPECT_EQ(s.display.positionSpare[p], -1);
        EXPECT_EQ(s.display.drawOrder[p], -1);
        EXPECT_EQ(s.display.charaId[p], -1);
        EXPECT_EQ(s.display.kgFlags[p], 0);
    }
    EXPECT_EQ(s.display.movieSkippable, 1);
    EXPECT_EQ(s.display.fcg, 77);
    EXPECT_EQ(s.reserved[3], 9);
    EXPECT_EQ(s.flags[10], 5);
    // Reset also sets the game's six display flags: the first three off, the last three on.
    const bool display[6] = {false, false, false, true, true, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m_game->m_displayFlags[i], display[i]);
}

TEST_F(StageTest, PushPopAndSetKeepTheStepWords) {
    m_game->ResetGameState();
    m_game->SetStage(kStageTitle);
    // Set before the pushes, so it must come back unchanged once both pops return to the title.
    m_game->m_state.step[kStageTitle] = 250;
    m_game->PushStage(kStageConfig);
    m_game->PushStage(kStageQuery);
    EXPECT_EQ(m_game->m_state.stage, kStageQuery);
    // Each push stores the stage it leaves, oldest first; the stage pushed last is current and is
    // not on the stack.
    EXPECT_EQ(m_game->m_state.stageStack, (std::vector<int32_t>{kStageTitle, kStageConfig}));
    m_game->PopStage();
    m_game->PopStage();
    EXPECT_EQ(m_game->m_state.stage, kStageTitle);
    EXPECT_EQ(m_game->m_state.step[kStageTitle], 250);
    EXPECT_TRUE(m_boxes.empty());

    // A pop from an empty stack says so and leaves stage 0, which is then reported as undefined.
    m_game->PopStage();
    EXPECT_EQ(m_game->m_state.stage, 0);
    EXPECT_TRUE(m_game->m_state.stageStack.empty());
    m_game->ReportUndefinedStage();
    // The pop gives the first box. The report for stage 0 gives the second, which carries one more
    // field than the reports for -7 and 33 below.
    EXPECT_EQ(m_boxes, Strings("システムエラー|ゲームスタックが破綻しています"_sj,
                               "システムエラー|Undefined GAMESTAGE : 0 : 0"_sj));

    m_game->PushStage(kStageAdv);
    m_game->ClearStageStack();
    EXPECT_TRUE(m_game->m_state.stageStack.empty());
    m_game->SetStage(-7);
    m_game->ReportUndefinedStage();
    m_game->SetStage(33);
    m_game->ReportUndefinedStage();
    // Negative and too-large stage numbers are both reported as undefined, with the number as
    // given.
    EXPECT_EQ(m_boxes[2], "システムエラー|Undefined GAMESTAGE : -7"_sj);
    EXPECT_EQ(m_boxes[3], "システムエラー|Undefined GAMESTAGE : 33"_sj);
}

TEST_F(StageTest, QuitRequestEntersTheExitSequenceOnce) {
    g_quitRequested = false;
    m_game->ResetGameState();
    m_game->SetStage(kStageAdv);
    // A stale step value shows that entering the exit sequence overwrites the step instead of
    // resuming from it.
    m_game->m_state.step[kStageExit] = 900;
    m_game->RequestQuit(false);
    EXPECT_TRUE(g_quitRequested);
    EXPECT_EQ(m_game->m_state.stage, kStageExit);
    EXPECT_EQ(m_game->m_state.step[kStageExit], kExitStepAsk);
    EXPECT_EQ(m_game->m_state.stageStack, std::vector<int32_t>{kStageAdv});
    // Closing the window again while the sequence runs changes nothing.
    m_game->RequestQuit(true);
    EXPECT_EQ(m_game->m_state.stageStack, std::vector<int32_t>{kStageAdv});
    EXPECT_EQ(m_game->m_state.step[kStageExit], kExitStepAsk);

    // While a query is open nothing happens; an immediate request starts at the farewell.
    g_quitRequested = false;
    m_game->ResetGameState();
    m_game->SetStage(kStageQuery);
    // Quit is ignored during the query stage, so g_quitRequested stays false.
    m_game->RequestQuit(true);
    EXPECT_FALSE(g_quitRequested);
    EXPECT_EQ(m_game->m_state.stage, kStageQuery);
    m_game->SetStage(kStageTitle);
    m_game->RequestQuit(true);
    // From the title, an immediate request (true) starts the sequence at the farewell step instead
    // of the ask step.
    EXPECT_EQ(m_game->m_state.step[kStageExit], kExitStepFarewell);
    g_quitRequested = false;
}

TEST_F(StageTest, SnapshotReplacesStageStepsAndStack) {
    m_game->m_stageSnapshot.stage = kStageAdv;
    m_game->m_stageSnapshot.step[kStageAdv] = 50;
    m_game->m_stageSnapshot.stageStack = {kStageTitle};
    m_game->ResetGameState();
    m_game->PushStage(kStageBacklog);
    m_game->m_state.step[kStageBacklog] = 30;
    // The whole step array is replaced, so the backlog step set after the snapshot goes back to 0.
    m_game->RestoreStageSnapshot();
    EXPECT_EQ(m_game->m_state.stage, kStageAdv);
    EXPECT_EQ(m_game->m_state.step[kStageAdv], 50);
    EXPECT_EQ(m_game->m_state.step[kStageBacklog], 0);
    EXPECT_EQ(m_game->m_state.stageStack, std::vector<int32_t>{kStageTitle});
    m_game->m_stageSnapshot = StageSnapshot();
}

TEST_F(StageTest, MessageFontNameMarksAChangeUnlessTheFaceIsInUse) {
    g_fontFace = "IPAGothic";
    g_fontChangePending = false;
    EXPECT_FALSE(m_game->SetMessageFontName(nullptr, false));
    EXPECT_FALSE(g_fontChangePending);
    // The face matches the current one without regard to case, so the call returns false, but the
    // second argument forces the pending mark.
    EXPECT_FALSE(m_game->SetMessageFontName("ipagothic", true));
    EXPECT_TRUE(g_fontChangePending);  // forced even so
    g_fontChangePending = false;
    std::string longFace(40, 'x');
    EXPECT_TRUE(m_game->SetMessageFontName(longFace.c_str(), false));
    EXPECT_TRUE(g_fontChangePending);
    // The 40-character name is stored cut to 31 characters.
    EXPECT_EQ(std::string(m_game->m_sysData.fontFace), std::string(31, 'x'));
    g_fontFace = "";
    g_fontChangePending = false;
}
