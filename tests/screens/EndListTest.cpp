#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "screens/EndList.h"
#include "screens/SpecialScene.h"

namespace {

// The two movie chapters: scene 10, jumps 0 and 10 of act W (the special-scene defaults).
const char8_t kChapters[] =
    u8R"(
act W
scene 10 0
  SC_SETFLAG 300 a=1
  SC_MESSAGE speaker=0
  > 一
scene 10 10
  SC_SETFLAG 300 a=2
  SC_MESSAGE speaker=0
  > 二
)";

class EndListTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        WriteScenario(kChapters);
        SST::Reset();
        m_game->m_state.stage = kStageTitle;
    }
    void Open() {
        m_game->PushStage(kStageEndList);
        Tick();
        ASSERT_EQ(Step(kStageEndList), 100);
    }
    // The pictures of the list: the sources' tops, in slot order.
    std::vector<int> Pictures() {
        std::vector<int> tops;
        for (const SpriteSlot& s : m_game->m_layer0)
            if (s.used) tops.push_back(s.sourceFrom.top);
        return tops;
    }
};

TEST_F(EndListTest, OnlySeenChaptersShowTheirPictureAndButton) {
    CTessera& g = *m_game;
    EXPECT_FALSE(IsEndingSeen(g, 1000));
    EXPECT_FALSE(IsEndingSeen(g, -1));
    g.m_sceneSeen[50] = 1;
    Open();
    EXPECT_EQ(TopContext(), "ENDLIST");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3, 22}));
    EXPECT_EQ(Pictures(), (std::vector<int>{106, 212, 0}));  // title and picture; locked bar
    Click(700, 300);                                         // chapter 1 has no button: no play
    EXPECT_EQ(g.m_state.stage, kStageEndList);

    // The keyboard: up from none is the last point, down from the last the first.
    Press(kInputUp);
    Press(kInputDown);
    EXPECT_EQ(Step(kStageEndList), 100);

    Press(kInputCancel);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageEndList), 0);
    EXPECT_EQ(TopContext(), "ROOT CONTEXT");
    EXPECT_TRUE(Pictures().empty());
}

TEST_F(EndListTest, AChapterPlaysAndTheListComesBack) {
    CTessera& g = *m_game;
    g.m_sceneSeen[50] = g.m_sceneSeen[51] = 1;
    Open();
    ClickButton(23);
    EXPECT_EQ(g.m_state.stageStack, (std::vector<int32_t>{kStageTitle, kStageEndList}));
    EXPECT_EQ(g.m_run.replaying, 1);
    EXPECT_EQ(g.m_run.extraPlay, 1);
    EXPECT_EQ(g.m_run.restartAtEnd, 0);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Flag(300), 2);
    Press(kInputPage);
    ASSERT_TRUE(RunTo(kStageEndList, 100, 60));
    EXPECT_EQ(TopContext(), "ENDLIST");
    EXPECT_EQ(g.m_buttons.GetContextCount(), 2);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3, 22, 23}));
    EXPECT_EQ(g.m_run.replaying, 0);
    EXPECT_EQ(g.m_run.restartAtEnd, 1);

    // A chapter whose script is missing: the list builds itself again and nothing plays.
    SST::Parse("moviescenebase=11");
    ClickButton(22);
    EXPECT_EQ(Step(kStageEndList), 300);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageEndList);
    EXPECT_EQ(Step(kStageEndList), 100);
    EXPECT_EQ(g.m_buttons.GetContextCount(), 2);
    EXPECT_EQ(Pictures().size(), 4u);

    // A jump past the 32-bit range finds no script either.
    SST::Parse("moviescenebase=10\nmoviechapterbase=2147483647");
    ClickButton(23);
    EXPECT_EQ(Step(kStageEndList), 300);
    Tick();
    Tick();
    EXPECT_EQ(Step(kStageEndList), 100);
    EXPECT_EQ(g.m_buttons.GetContextCount(), 2);
}

}  // namespace
