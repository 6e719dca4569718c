// The stage dispatch and the stages the dispatcher runs itself: start, exit, minimise and the
// notices.
#include "core/InputMask.h"
#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"
#include "script/Calendar.h"

namespace {

class StageDispatchTest : public ResourceTest {
protected:
    // Resets the game state after the resource fixture's setup, so each test starts from a fresh
    // state; the first tick of the start test then turns it into the logo stage.
    void SetUp() override {
        ResourceTest::SetUp();
        m_game->ResetGameState();
    }
    // One frame: dispatch the current stage, then count the frame. Every tick count in these
    // tests, such as the notice's 300, counts calls to this.
    void Tick() {
        m_game->DispatchStage();
        ++m_game->m_frameCount;
    }
    // Reads the surface's first 32-bit pixel. A failed lock reads as 0, so it fails the colour
    // checks rather than crashing. Callers mask with 0xFFFFFF to compare colour without alpha.
    uint32_t PixelOf(CDD9Surface& surface) {
        if (!surface.Lock(nullptr, 0)) return 0;
        uint32_t pixel = *static_cast<uint32_t*>(surface.m_lockBits);
        surface.Unlock();
        return pixel;
    }
};

TEST_F(StageDispatchTest, StartBecomesTheLogoAndUndefinedStagesAreReportedEveryTick) {
    Tick();
    EXPECT_EQ(m_game->m_state.stage, kStageLogo);
    for (int32_t stage : {10, 26, 27, 28}) {
        m_game->m_state.stage = stage;
        Tick();
        EXPECT_EQ(m_game->m_state.stage, stage);
    }
    EXPECT_TRUE(m_boxes.empty());
    const struct {
        int32_t stage;
        const char* box;
    } undefined[] = {{0, "Undefined GAMESTAGE : 0 : 7"},
                     {33, "Undefined GAMESTAGE : 33"},
                     {-1, "Undefined GAMESTAGE : -1"}};
    // Only stage 0's report carries step[0], giving "0 : 7"; stages 33 and -1 report their number
    // alone.
    m_game->m_state.step[0] = 7;
    for (const auto& u : undefined) {
        m_boxes.clear();
        m_game->m_state.stage = u.stage;
        // Two ticks give two identical boxes: an undefined stage is reported on every tick and is
        // never left.
        Tick();
        Tick();
        EXPECT_EQ(m_boxes, std::vector<std::string>(2, std::string("システムエラー|"_sj) + u.box));
        EXPECT_EQ(m_game->m_state.stage, u.stage);
    }
}

TEST_F(StageDispatchTest, TheExitStageSaysFarewellWaitsReleasesAndClosesTheWindow) {
    m_game->m_sysData.noConfirm[7] = 1;
    m_game->m_state.stage = kStageAdv;
    m_game->m_state.step[kStageAdv] = 321;
    // The repeated request pushes nothing more, so the stack holds kStageAdv once.
    m_game->RequestQuit(false);
    m_game->RequestQuit(false);  // a second request while the sequence runs is ignored
    EXPECT_EQ(m_game->m_state.stageStack, std::vector<int32_t>{kStageAdv});
    // kExitStepDone appears twice, so the last step holds on the tick after it is reached.
    const int32_t steps[] = {kExitStepFarewell, kExitStepWaitVoice, kExitStepRelease, kExitStepDone,
                             kExitStepDone};
    for (int32_t step : steps) {
        Tick();
        EXPECT_EQ(m_game->m_state.step[kStageExit], step);
    }
    EXPECT_FALSE(m_game->m_d3d.m_created);
    EXPECT_FALSE(m_game->m_dsound.IsCreated());
    EXPECT_EQ(m_game->m_state.step[kStageAdv], 321);
}

TEST_F(StageDispatchTest, TheMinimiseStageReturnsToTheStageBelow) {
    m_game->m_state.stage = kStageAdv;
    // The push keeps kStageAdv below the minimise stage, and a single tick pops back to it.
    m_game->PushStage(kStageMinimize);
    Tick();
    EXPECT_EQ(m_game->m_state.stage, kStageAdv);
    EXPECT_TRUE(m_game->m_state.stageStack.empty());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(StageDispatchTest, NoticesShowInTurnForTheirTimeOrUntilThePlayerMovesOn) {
    // Each image's blue value (5, 2, 1) tags it, so the pixel checks tell which notice is on
    // screen, in that order.
    Archive("chip.fpk", {{"BG500005.BMP", Png(4, 4, 0xFF000005)},
                         {"BG500002.BMP", Png(4, 4, 0xFF000002)},
                         {"BG500001.BMP", Png(4, 4, 0xFF000001)}});
    CTessera& game = *m_game;
    game.m_state.stage = kStageNotice;
    game.m_state.flags[23] = 1;
    game.m_displayFlags[0] = game.m_displayFlags[1] = game.m_displayFlags[2] = true;
    // A running effect ends and the calendar display goes away with the first notice.
    game.m_effect.active = true;
    game.m_calendarHud.sprite[0] = game.AllocSprite(1, 0);
    const int32_t calendarSprite = game.m_calendarHud.sprite[0];
    ASSERT_GE(calendarSprite, 0);
    Tick();
    EXPECT_FALSE(game.m_effect.active);
    EXPECT_EQ(game.m_calendarHud.sprite[0], -1);
    EXPECT_FALSE(game.GetSprite(1, calendarSprite)->used);
    EXPECT_EQ(PixelOf(game.m_surfaces[0]) & 0xFFFFFF, 5u);
    EXPECT_EQ(game.m_buttons.GetContextCount(), 2);
    EXPECT_EQ(game.m_state.flags[23], 0);
    EXPECT_FALSE(game.m_displayFlags[0] || game.m_displayFlags[1] || game.m_displayFlags[2]);

    // The first notice stays 300 ticks without input.
    for (int i = 1; i < 300; ++i) Tick();
    // The first tick plus 299 more make 300 ticks on the first notice, still at step 100. The next
    // tick brings the second notice.
    EXPECT_EQ(game.m_state.step[kStageNotice], 100);
    Tick();
    EXPECT_EQ(PixelOf(game.m_surfaces[0]) & 0xFFFFFF, 2u);

    // Releasing the left button moves on at once; so does a newly pressed page key.
    Tick();
    EXPECT_EQ(game.m_state.step[kStageNotice], 200);
    // A release is the button held on the previous tick and not held on this one.
    game.m_inputPrev = kInputLeftButton;
    game.m_inputNow = 0;
    Tick();
    EXPECT_EQ(PixelOf(game.m_surfaces[0]) & 0xFFFFFF, 1u);
    game.m_inputPrev = 0;
    game.m_inputNow = kInputPage;
    Tick();
    EXPECT_EQ(game.m_state.step[kStageNotice], 900);

    // Set to a nonzero step so the check after the switch shows that entering the title resets its
    // step to 0.
    game.m_state.step[kStageTitle] = 55;
    Tick();
    EXPECT_EQ(game.m_state.stage, kStageTitle);
    EXPECT_EQ(game.m_state.step[kStageTitle], 0);
    EXPECT_EQ(game.m_state.step[kStageNotice], 0);
    EXPECT_TRUE(game.m_renderSuspended);
    EXPECT_EQ(game.m_buttons.GetContextCount(), 1);
    EXPECT_TRUE(game.m_state.stageStack.empty());
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
