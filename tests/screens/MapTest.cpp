#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "engine/Cp932Literal.h"
#include "script/MapData.h"
#include "script/SysFlag.h"

namespace {

// Scene 4 is map 1 with destinations at jumps 10, 20 and 25 of scene 5; 20 and 25 share the
// map point of button 6.
const char8_t kMap[] =
    u8R"(
act A
scene 4 0
  type map
  param 1
  next A 5 10 20 25
  SC_NOP
scene 5 10
  SC_MESSAGE speaker=0
  > 東
scene 5 20
  SC_MESSAGE speaker=0
  > 西
scene 5 25
  SC_MESSAGE speaker=0
  > 北
)";

using MapTest = StoryTest;

TEST_F(MapTest, ADestinationIsAskedLoadedAndPlayGoesBackToTheAdvStage) {
    CTessera& g = *m_game;
    Play(kMap, 0, 4, 0);
    ASSERT_TRUE(RunTo(kStageMap, 100));
    EXPECT_EQ(TopContext(), "MAP2");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 5, 6, 7}));
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});

    // A "no" keeps the map.
    ClickButton(6);
    EXPECT_EQ(g_queryQuestion, 5);
    EXPECT_EQ(g_queryFlagIndex, 0);
    Answer(0);
    Tick();
    EXPECT_EQ(Step(kStageMap), 100);

    // Button 6 answers to jump 20 / 10 + 4; the lower record wins over jump 25.
    ClickButton(6);
    Answer(1);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "西"_sj);
    EXPECT_EQ(Flag(SysFlag::ReturnDepth), 1);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    EXPECT_EQ(Step(kStageMap), 0);
}

TEST_F(MapTest, KeysWalkThePointsAndTheMenuComesBackToTheMap) {
    CTessera& g = *m_game;
    Play(kMap, 0, 4, 0);
    ASSERT_TRUE(RunTo(kStageMap, 100));
    std::vector<int> points;
    for (int i = 0; i < 3; ++i) {
        Press(kInputDown);
        points.push_back(g.m_mapPoint);
    }
    EXPECT_EQ(points, (std::vector<int>{0, 1, 2}));
    g.m_mapPoint = -1;
    Press(kInputUp);
    EXPECT_EQ(g.m_mapPoint, 3);

    Press(kInputMenu);
    EXPECT_EQ(g.m_state.stage, kStagePopup);
    EXPECT_EQ(Step(kStageMap), 300);
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(kStageMap), 100);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 5, 6, 7}));
}

TEST_F(MapTest, AutomaticSaveGoesIntoTheRingAndABadMapNumberHasOnlyTheMenu) {
    CTessera& g = *m_game;
    g.m_sysData.nextAutoSaveSlot = 151;
    Play(kMap, 0, 4, 0);
    g.m_autoSaveRequest = 1;
    ASSERT_TRUE(RunTo(kStageMap, 100));
    EXPECT_EQ(g.m_autoSaveRequest, 0);
    EXPECT_EQ(g.m_sysData.nextAutoSaveSlot, 152);
    ASSERT_TRUE(g.ReadSaveSlotInfo());
    EXPECT_TRUE(g.m_slotInfo[151].present);

    MapData bad;
    bad.mapNumber = 9;
    bad.destinations[0] = {1, 0, 5, 10};
    g.m_buttons.Pop();
    g.SetupMapButtons(&bad);
    EXPECT_EQ(ButtonIds(), std::vector<int>{1});
    g.SetMapData(nullptr);
    EXPECT_EQ(g_mapData.mapNumber, 1);
}

// Each branch point leaves a return point; returning twice goes back two branch points.
TEST_F(MapTest, ReturnPointsGoBackOneBranchPointAtATime) {
    CTessera& g = *m_game;
    Play(kMap, 0, 4, 0);
    const int32_t file = Flag(SysFlag::ReturnFile);
    ASSERT_TRUE(RunTo(kStageMap, 100));
    EXPECT_FALSE(g.HasReturnPoint());
    ClickButton(5);
    Answer(1);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "東"_sj);
    ASSERT_TRUE(g.HasReturnPoint());

    // Back at the map with depth 0: it saves its return point again and is chosen anew.
    ASSERT_TRUE(g.ReturnToBranchPoint());
    EXPECT_EQ(Flag(SysFlag::ReturnDepth), 0);
    EXPECT_EQ(Flag(SysFlag::ReturnFile), file);
    ASSERT_TRUE(RunTo(kStageMap, 100));
    // Button 7 stands for jumps 30-39: no destination answers to it.
    ClickButton(7);
    EXPECT_EQ(g.m_state.stage, kStageMap);
    ClickButton(6);
    Answer(1);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "西"_sj);

    // A depth whose slot was never written ends at the title.
    g.m_state.flags[SysFlag::ReturnDepth] = 5;
    EXPECT_FALSE(g.ReturnToBranchPoint());
    ASSERT_FALSE(m_messageBoxes.empty());
    EXPECT_EQ(m_messageBoxes.back(),
              "システムエラー|リターン処理が失敗しましたのでタイトルに戻ります"_sj);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

}  // namespace
