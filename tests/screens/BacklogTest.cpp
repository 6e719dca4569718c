#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

// Six pages; each sets flag 300 to its number first, pages 2 and 5 are voiced.
const char8_t kPages[] =
    u8R"(
act A
scene 1 0
  SC_SETFLAG 300 a=1
  SC_MESSAGE speaker=0
  > 一
  SC_SETFLAG 300 a=2
  SC_MESSAGE speaker=2 voice=12
  > ユウ
  > 二$L行
  SC_SETFLAG 300 a=3
  SC_MESSAGE speaker=0
  > 三
  SC_SETFLAG 300 a=4
  SC_MESSAGE speaker=0
  > 四
  SC_SETFLAG 300 a=5
  SC_MESSAGE speaker=2 voice=15
  > ユウ
  > 五
  SC_SETFLAG 300 a=6
  SC_MESSAGE speaker=0
  > 六
)";

// Two pages, then a choice.
const char8_t kPagesThenChoice[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_MESSAGE speaker=0
  > 一
  SC_MESSAGE speaker=0
  > 二
scene 2 0
  type choice
  next A 3 0 1
  SC_MESSAGE speaker=0
  > どうする？
  SC_NOP
  > 右
  SC_NOP
  > 左
scene 3 0
  SC_NOP
scene 3 1
  SC_NOP
)";

class BacklogTest : public StoryTest {
protected:
    // Plays up to page `pages` and opens the backlog with its key.
    void OpenAfter(int pages) {
        Play(kPages, 0, 1, 0);
        ASSERT_TRUE(NextPage());
        for (int i = 1; i < pages; ++i) ASSERT_TRUE(TurnPage());
        Press(kInputBacklog);
        ASSERT_TRUE(RunTo(kStageBacklog, 100, 10));
    }
    // The texts of the row sprites in layer 1.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const SpriteSlot& s : m_game->m_layer1) {
            if (!s.used || s.kind != kSpriteText) continue;
            texts.push_back(s.text.GetString());
            // Outlined in the message window's outline colour.
            EXPECT_EQ(s.blend, 1);
            EXPECT_EQ((std::vector<int>{s.sourceFrom.left, s.sourceFrom.top, s.sourceFrom.right}),
                      (std::vector<int>{56, 11, 11}));
        }
        return texts;
    }
};

TEST_F(BacklogTest, OpensWithTwoPagesShowsFourRowsAndPages) {
    CTessera& g = *m_game;
    // One page: the ADV stage does not open it.
    Play(kPages, 0, 1, 0);
    ASSERT_TRUE(NextPage());
    Press(kInputBacklog);
    EXPECT_EQ(g.m_state.stage, kStageAdv);

    OpenAfter(6);
    EXPECT_EQ(TopContext(), "BACKLOG");
    EXPECT_EQ(g.m_state.stageStack.back(), kStageAdv);
    EXPECT_EQ(Step(kStageAdv), kAdvStepBackFromBacklog);
    // Rows 0-3: pages 6, 5, 4, 3; page 5's voice button, jump buttons on rows 1-3; the codes
    // are stripped from the lines.
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 7, 1001, 1002, 1003}));
    EXPECT_EQ(Texts(), Strings("", "六"_sj, "ユウ"_sj, "五"_sj, "", "四"_sj, "", "三"_sj));

    // Older by four, then one by one up to the oldest page, where it stops.
    ClickButton(2);
    Tick();
    EXPECT_EQ(Texts(), Strings("ユウ"_sj, "二行"_sj, "", "一"_sj));
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 6, 1000, 1001}));
    EXPECT_EQ(g.GetSprite(1, 1)->yFrom, 609 - 4 * 530 / 5);
    for (int i = 0; i < 2; ++i) {
        Press(kInputWheelForward);
        Tick();
        EXPECT_EQ(Texts(), Strings("", "一"_sj));
    }
    EXPECT_EQ(g.GetSprite(1, 1)->yFrom, 79);
    // Newer one by one; at the newest page the next step closes the screen.
    for (int i = 0; i < 5; ++i) {
        Press(kInputWheelBackward);
        Tick();
    }
    EXPECT_FALSE(HasButton(1000));
    Press(kInputWheelBackward);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_TRUE(Texts().empty());
    Tick();
    EXPECT_EQ(Step(kStageAdv), kAdvStepInput);
}

TEST_F(BacklogTest, VoiceButtonAsksForTheRowsVoiceWhichStopsOnCloseWhenLooping) {
    CTessera& g = *m_game;
    OpenAfter(6);
    g.m_sysData.mute[kSoundMaster] = 0;
    g.m_sysData.voiceLoop = 1;
    ClickButton(7);
    ASSERT_FALSE(m_messageBoxes.empty());
    EXPECT_EQ(m_messageBoxes.back(), "システムエラー|音声が開けません\n Char : 2\n No.  : 15"_sj);
    Press(kInputCancel);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
}

// Jumping to the page in row 2 while at the newest page removes the newest three pages and runs
// that page's message command again with the state it had.
TEST_F(BacklogTest, JumpBackRestoresThePageAndTrimsTheHistory) {
    CTessera& g = *m_game;
    OpenAfter(6);
    // The standing characters come back as the page had them.
    StandingImageSlot& standing = g.m_backlog.entries[3].standing[1];
    standing.used = 1;
    standing.kgNo = 7;
    standing.positionKey = 3;
    ClickButton(1002);
    EXPECT_EQ(g_queryQuestion, 5);
    EXPECT_EQ(g_queryFlagIndex, 13);
    Answer(1);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    EXPECT_EQ(g.m_backlog.entries.size(), 3u);
    EXPECT_EQ(Flag(300), 4);
    EXPECT_EQ(g.m_standing[1].used, 1);
    EXPECT_EQ(g.m_standing[1].kgNo, 7);
    EXPECT_EQ(g.m_standing[1].positionKey, 3);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "四"_sj);
    EXPECT_EQ(g.m_backlog.entries.size(), 4u);
    ASSERT_TRUE(TurnPage());
    EXPECT_EQ(Line(0), "五"_sj);
    EXPECT_EQ(Flag(300), 5);
}

TEST_F(BacklogTest, JumpToTheOldestPageEmptiesTheHistoryAndABadEntryFails) {
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[13] = 1;
    OpenAfter(2);
    ClickButton(1001);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_TRUE(g.m_backlog.entries.empty());
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "一"_sj);

    // A page whose scene key no longer loads ends at the start stage.
    ASSERT_TRUE(TurnPage());
    g.m_backlog.entries.front().scene.reserved[1] = 77;
    Press(kInputBacklog);
    ASSERT_TRUE(RunTo(kStageBacklog, 100, 10));
    ClickButton(1001);
    for (int i = 0; i < 3 && g.m_state.stage != kStageStart; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageStart);
    ASSERT_FALSE(m_messageBoxes.empty());
    EXPECT_EQ(m_messageBoxes.back(), "システムエラー|ジャンプに失敗しました"_sj);
}

// After a jump back the message bar is up and live again, whether the backlog was opened over a
// page or over the choice: its SAVE button opens the save screen instead of turning the page.
TEST_F(BacklogTest, JumpBackPutsTheMessageBarBack) {
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[13] = 1;
    const ButtonDef* save = nullptr;
    for (const ButtonDef& def : buttonsets::MessageBar())
        if (def.id == 13) save = &def;
    ASSERT_NE(save, nullptr);
    for (const bool overChoice : {false, true}) {
        SCOPED_TRACE(overChoice ? "over the choice" : "over a page");
        Play(kPagesThenChoice, 0, 1, 0);
        ASSERT_TRUE(NextPage());
        ASSERT_TRUE(TurnPage());
        if (overChoice) {
            Press(kInputPage);
            ASSERT_TRUE(RunTo(kStageSelect, 100, 20));
        }
        Press(kInputBacklog);
        ASSERT_TRUE(RunTo(kStageBacklog, 100, 10));
        ClickButton(1001);  // the page before the newest
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(Line(0), overChoice ? "二"_sj : "一"_sj);
        EXPECT_EQ(TopContext(), "Message");
        EXPECT_TRUE(HasButton(13));
        Click(save->screen.left + 2, save->screen.top + 2);
        EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
        EXPECT_EQ(Line(0), overChoice ? "二"_sj : "一"_sj);
        g.m_buttons.PopToRoot();
    }
}

}  // namespace
