#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "screens/SpecialScene.h"

namespace {

// Each scene sets flag 300 to its own number and shows one page.
const char8_t kScenes[] =
    u8R"(
act A
scene 1 0
  SC_SETFLAG 300 a=1
  SC_MESSAGE speaker=0
  > 一
scene 1 1
  SC_SETFLAG 300 a=2
  SC_MESSAGE speaker=0
  > 二
scene 2 0
  SC_SETFLAG 300 a=3
  SC_MESSAGE speaker=0
  > 三
scene 3 0
  SC_SETFLAG 300 a=4
  SC_MESSAGE speaker=0
  > 四
scene 4 0
  SC_SETFLAG 300 a=5
  SC_MESSAGE speaker=0
  > 五
)";

// Three sections of 2, 1 and 0 scenes, the third locked by flag 41; section 0 has one
// appended scene, section 1 ten (the tenth in scene 4).
class ReminiscenceTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        WriteScenario(kScenes);
        std::string table =
            "remicharcount=2,1,0\nremiflagmask=-1,-1,41\nremiact=a\nremiscenebase=1\n"
            "remisceneparchar=1\nremichapterparitem=1\nappenditem=1,5,4,A,3,0\n";
        for (int j = 0; j < 9; ++j) table += "appenditem=2,7," + std::to_string(j) + ",A,3,0\n";
        table += "appenditem=2,8,0,A,4,0\n";
        SST::Reset();
        SST::Parse(table);
        m_game->m_sceneSeen[100] = 1;  // section 0, scene 0
        m_game->m_state.stage = kStageTitle;
    }
    void TearDown() override {
        SST::Reset();
        StoryTest::TearDown();
    }
    void Open() {
        m_game->PushStage(kStageReminiscence);
        ASSERT_TRUE(RunTo(kStageReminiscence, 100, 10));
    }
    const SpriteSlot* At(int x, int y) {
        for (const SpriteSlot& s : m_game->m_layer0)
            if (s.used && s.xFrom == x && s.yFrom == y) return &s;
        return nullptr;
    }
    void Turn(int id) {
        ClickButton(id);
        ASSERT_TRUE(RunTo(kStageReminiscence, 100, 10));
    }
    // Clicks a thumbnail, plays its one page and comes back to the list.
    void Replay(int id) {
        ClickButton(id);
        ASSERT_EQ(m_game->m_state.stage, kStageAdv);
        ASSERT_TRUE(NextPage());
        Press(kInputPage);
        ASSERT_TRUE(RunTo(kStageReminiscence, 100, 60));
    }
};

TEST_F(ReminiscenceTest, RegularAndAppendedPagesShowWhatMayBePlayed) {
    CTessera& g = *m_game;
    Open();
    EXPECT_EQ(TopContext(), "ReminiscenceMode");
    // Section 2 is locked; scene 1 of section 0 was not seen: its frame only.
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 2, 21}));
    EXPECT_NE(At(459, 108), nullptr);
    EXPECT_NE(At(725, 105), nullptr);
    EXPECT_EQ(At(728, 108), nullptr);
    // One of three scenes seen: 33 percent.
    EXPECT_EQ(At(1127, 20)->sourceFrom.left, 523 + 34 * 3);
    EXPECT_EQ(At(1171, 20)->sourceFrom.left, 523 + 34 * 3);

    // The appended page: every record may be played, its thumbnail from its own cell.
    Turn(20);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 2, 21}));
    const SpriteSlot* thumb = At(459, 108);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->sourceFrom.left, 255);
    EXPECT_EQ(thumb->sourceFrom.top, 143);
    EXPECT_EQ(At(459, 253)->sourceFrom.top, 485);

    // Everything seen: only the regular scenes count.
    for (int n : {101, 120}) g.m_sceneSeen[n] = 1;
    g.PopStage();
    Step(kStageReminiscence) = 0;
    Open();
    EXPECT_EQ(At(1083, 20)->sourceFrom.left, 523 + 34);
    EXPECT_EQ(g.m_persistentFlags[17].Get(), 2);

    // A thumbnail cell whose row lies past any sheet: the frame and the button, no picture.
    SST::Parse("appenditem=1,5,2000000000,A,3,0\n");
    Turn(20);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 2, 21, 22}));
    EXPECT_NE(At(725, 105), nullptr);
    EXPECT_EQ(At(728, 108), nullptr);
}

TEST_F(ReminiscenceTest, AReplayedSceneComesBackToTheList) {
    CTessera& g = *m_game;
    Open();
    ClickButton(21);
    EXPECT_EQ(g.m_state.stageStack, (std::vector<int32_t>{kStageTitle, kStageReminiscence}));
    EXPECT_EQ(g.m_run.replaying, 1);
    EXPECT_EQ(g.m_run.extraPlay, 1);
    EXPECT_EQ(g.m_run.restartAtEnd, 0);
    EXPECT_EQ(TopContext(), "DUMMY");
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Flag(300), 1);
    EXPECT_EQ(TopContext(), "Message");
    EXPECT_FALSE(HasButton(5));  // no quick save in a replay

    Press(kInputPage);
    ASSERT_TRUE(RunTo(kStageReminiscence, 100, 60));
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    EXPECT_EQ(TopContext(), "ReminiscenceMode");
    EXPECT_TRUE(g.m_buttons.IsEnabled());
    EXPECT_EQ(g.m_run.replaying, 0);
    EXPECT_EQ(g.m_run.extraPlay, 0);
    EXPECT_EQ(g.m_run.restartAtEnd, 1);
    EXPECT_TRUE(HasButton(21));
    EXPECT_NE(At(1127, 20), nullptr);  // the percentage again

    // A scene that does not load starts nothing.
    SST::Parse("appenditem=2,8,1,A,9,0");  // after the tenth record of section 1
    Turn(2);
    Turn(20);
    Turn(20);
    ClickButton(22);
    EXPECT_EQ(g.m_state.stage, kStageReminiscence);
    EXPECT_EQ(TopContext(), "ReminiscenceMode");
}

TEST_F(ReminiscenceTest, AppendedScenesPlayAsThemselvesFromAnyPage) {
    CTessera& g = *m_game;
    Open();
    Turn(2);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 1}));  // scene 0 not seen
    Turn(20);
    Turn(20);  // the second appended page: the tenth record in its first place
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 1, 21}));
    ClickButton(21);
    EXPECT_EQ(g.m_run.replaying, 0);
    EXPECT_EQ(g.m_run.extraPlay, 0);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Flag(300), 5);
    EXPECT_TRUE(HasButton(5));
    Press(kInputPage);
    ASSERT_TRUE(RunTo(kStageReminiscence, 100, 60));

    // Next from the last page of the last open section: the first section.
    Turn(20);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 2, 21}));
    EXPECT_NE(At(28, 105), nullptr);

    Replay(21);
    EXPECT_EQ(Flag(300), 1);
    Press(kInputMessageHide);  // to the gallery in its place
    ASSERT_TRUE(RunTo(kStageCGMode, -1, 3));
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
}

}  // namespace
