#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "script/SysFlag.h"

namespace {

const char8_t kScenario[] =
    u8R"(
act A
scene 2 0
  SC_MESSAGE speaker=0
  > ここ
)";

class ReturnPointsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        WriteScenario(kScenario);
        ASSERT_TRUE(m_game->m_script.LoadAct(0, 2, 0));
        m_game->ResetGameState();
    }
};

// The restored state's viewport (flag 30 naming flags 100-103) is applied once play resumes,
// after the background has been shown again.
TEST_F(ReturnPointsTest, ReturnAppliesTheViewportOfTheRestoredState) {
    CTessera& g = *m_game;
    g.SPTSetFlagValue(SysFlag::ReturnFile, 0x2a);
    g.SPTSetFlagValue(SysFlag::ViewportFlag, 100);
    const int32_t rect[4] = {100, 50, 740, 410};
    for (int i = 0; i < 4; ++i) g.SPTSetFlagValue(100 + i, rect[i]);
    ASSERT_TRUE(g.SaveReturnPoint());  // depth 0
    EXPECT_TRUE(std::filesystem::exists(SavePath("rs0000002a.dat")));

    g.SPTSetFlagValue(SysFlag::ViewportFlag, 0);
    g.ResetViewport();
    g.IncrementReturnDepth();
    ASSERT_TRUE(g.ReturnToBranchPoint());
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::ReturnDepth), 0);
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_TRUE(g.m_viewportSet);
    EXPECT_EQ(g.m_viewport.left, 100);
    EXPECT_EQ(g.m_viewport.bottom, 410);

    // From depth 0 the slot above (-1) is looked for like any other and is not in the file.
    m_boxes.clear();
    EXPECT_FALSE(g.ReturnToBranchPoint());
    EXPECT_EQ(m_boxes, (std::vector<std::string>{
                           "システムエラー|セーブデータ(gamesave.sav)が異常です",
                           "システムエラー|リターン処理が失敗しましたのでタイトルに戻ります"}));
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

}  // namespace
