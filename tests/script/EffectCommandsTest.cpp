// The script's effect commands inside the ADV stage: the pass waits for the effect, the
// transition's picture becomes the background, the player can cut the effect short, and the
// overlay and viewport of a state come back when a scene starts.
#include "AdvFixture.h"
#include "script/SysFlag.h"

namespace {

class EffectCommandsTest : public AdvFixture {
protected:
    // The ADV stage, then the effect update of the game tick.
    void EffectTick(uint32_t input = 0) {
        Tick(input);
        if (m_game->m_effect.active) m_game->UpdateEffect();
    }
};

TEST_F(EffectCommandsTest, ACrossFadeHoldsThePassUntilItEnds) {
    Start("act A\nscene 1 0\n  SC_WHITEFADE 0\n  SC_BLACKFADE 0\n  SC_END\n");
    CTessera& g = *m_game;
    ASSERT_TRUE(RunTo(kAdvStepPass));
    EffectTick();
    EXPECT_EQ(Step(), kAdvStepWaitEffect);
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kWhiteScreen);
    EXPECT_TRUE(g.IsEffectActive());
    int ticks = 0;
    while (Step() == kAdvStepWaitEffect && ticks < 100) {
        EffectTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 20);  // 18 frames, the end passed, then the step goes on
    EXPECT_EQ(Step(), kAdvStepPass);

    // A right click ends the next one at once.
    EffectTick();
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kBlackScreen);
    ASSERT_TRUE(g.IsEffectActive());
    EffectTick(GameKey::RightButton);
    EffectTick(0);
    EXPECT_FALSE(g.IsEffectActive());
    EXPECT_EQ(Step(), kAdvStepPass);
}

TEST_F(EffectCommandsTest, ABackgroundChangeResetsTheViewportUnlessKept) {
    Start("act A\nscene 1 0\n  SC_SETFLAG 30 a=200\n  SC_BLACK 0\n  SC_END\n");
    CTessera& g = *m_game;
    g.SPTSetFlagValue(SysFlag::OverlayEffect, 1);
    g.SPTSetFlagValue(SysFlag::OverlayEffectParam, 2);
    g.SPTSetFlagValue(SysFlag::ViewportFlag, 200);
    for (int i = 0; i < 4; ++i) g.SPTSetFlagValue(200 + i, 10 + i);
    Tick();  // step 0: the overlay of flags 48/49 and the viewport of flag 30 come back
    EXPECT_TRUE(g.m_starEffectOn);
    EXPECT_EQ(g.m_starBand.left, 810);
    EXPECT_TRUE(g.m_viewportSet);
    EXPECT_EQ(g.m_viewport.right, 12);
    ASSERT_TRUE(RunTo(kAdvStepPass));
    Tick();
    EXPECT_FALSE(g.m_viewportSet);
    EXPECT_EQ(Flag(SysFlag::ViewportFlag), 0);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
