#include <unistd.h>

#include <cstdlib>

#include "AdvFixture.h"
#include "Strings.h"
#include "core/CMainWnd.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "script/Calendar.h"
#include "script/MapData.h"
#include "script/SysFlag.h"

namespace {

using AdvStageTest = AdvFixture;

const char8_t kTwoScenes[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_BGM 3
  SC_MESSAGE speaker=2
  > ユウ　（制服）
  > 「おはよう」
  SC_MESSAGE speaker=0
  > 朝だ。
  > [r:そら]空[/]が$L青い
  SC_END
scene 2 0
  SC_MESSAGE speaker=5
  > ＊＊＊＊＊
  > 誰か
)";

TEST_F(AdvStageTest, PagesAreTypedOutClickedThroughAndScenesChainToTheEnd) {
    Start(Utf8(kTwoScenes));
    CTessera& g = *m_game;
    ASSERT_TRUE(RunTo(kAdvStepTyping));
    EXPECT_EQ(g.m_state.display.bgm, 3);
    EXPECT_EQ(Speaker(), "ユウ"_sj);
    EXPECT_EQ(g.m_message.nameOffsetX, -28);
    EXPECT_EQ(Line(0), "「おはよう」"_sj);
    EXPECT_EQ(Line(1), "");
    // Six characters at two frames each.
    EXPECT_EQ(g.m_message.totalChars, 6);
    while (Step() == kAdvStepTyping && g.m_frameCount < 100) Tick();
    EXPECT_EQ(g.m_frameCount - g.m_message.typeStart, 12u);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(g.m_message.charsShown, 6);

    // A click on a page that is still typing shows it whole; the next click turns it.
    Press(GameKey::LeftButton);
    ASSERT_TRUE(RunTo(kAdvStepTyping));
    EXPECT_EQ(Speaker(), "");
    EXPECT_EQ(Line(0), "朝だ。"_sj);
    EXPECT_EQ(Line(1), "空が$L青い"_sj);
    EXPECT_EQ(g.m_message.lineSize[1], kSizeLarge);
    ASSERT_EQ(g.m_message.rubyTags.size(), 1u);
    EXPECT_EQ(g.m_message.rubyTags[0].line, 1);
    Press(GameKey::LeftButton);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(Line(1), "空が$L青い"_sj);
    Press(GameKey::LeftButton);

    // SC_END: the next record of the table; a name of asterisks is no name.
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(g.m_script.CurrentScene()->scene, 2);
    EXPECT_EQ(Speaker(), "");
    EXPECT_EQ(Line(0), "誰か"_sj);
    EXPECT_EQ(g.m_backlog.entries.size(), 3u);
    // Read marks: the first record was read to its end.
    EXPECT_EQ(g.m_textRead[0].Get(), 4);
    EXPECT_EQ(g.m_textRead[1].Get(), 1);

    // The file ends without SC_END: the end of the story resets play to the start.
    Press(GameKey::Page);
    for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageStart);
    EXPECT_TRUE(g.m_state.stageStack.empty());
    EXPECT_EQ(Step(), 0);
    EXPECT_FALSE(g.m_message.shown);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

TEST_F(AdvStageTest, TheEndOfTheStoryReturnsToTheScreenThatStartedPlay) {
    Start(Utf8(kTwoScenes), 0, 2, 0);
    CTessera& g = *m_game;
    g.m_run.restartAtEnd = 0;
    ASSERT_TRUE(NextPage());
    g.m_run.autoMode = 1;
    for (int i = 0; i < 400 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(g.m_run.autoMode, 0);
    EXPECT_EQ(Step(), 0);
}

const char8_t kFlags[] =
    u8R"(
act A
scene 1 0
  SC_SETFLAG 100 a=0
loop:
  SC_FUNC 1 a=flag:100 b=imm:3
  SC_FUNC 0 a=flag:100 b=result
  SC_COMP 1 a=flag:100 b=imm:10
  SC_GOTO -1 a=@loop b=-1
  SC_FUNC 3 a=flag:100 b=imm:-2
  SC_FUNC 0 a=flag:101 b=result
  SC_FUNC 4 a=flag:101 b=imm:5
  SC_FUNC 0 a=flag:102 b=result
  SC_FUNC 2 a=imm:-2147483648 b=imm:1
  SC_FUNC 0 a=flag:103 b=result
  SC_COMP 3 a=flag:102 b=imm:-4
  SC_GOTO -1 a=-1 b=@wrong
  SC_JUMP 100 a=imm:1 b=imm:2
wrong:
  SC_MESSAGE speaker=0
  > 違う
scene 1 1
  SC_MESSAGE speaker=0
  > ジャンプ先
scene 1 2
  SC_MESSAGE speaker=0
  > 違う
)";

TEST_F(AdvStageTest, FlagsAreComputedComparedAndBranchedOn) {
    Start(Utf8(kFlags));
    CTessera& g = *m_game;
    for (int i = 0; i < 5; ++i) Tick();
    // The whole loop runs in one pass and the jump ends it.
    EXPECT_EQ(Step(), kAdvStepAfterJump);
    EXPECT_EQ(Flag(100), 12);
    EXPECT_EQ(Flag(101), -24);
    EXPECT_EQ(Flag(102), -4);
    EXPECT_EQ(Flag(103), INT32_MAX);
    EXPECT_EQ(g.m_state.result, 1);
    EXPECT_TRUE(g.m_renderSuspended);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(g.m_script.CurrentScene()->jump, 1);
    EXPECT_EQ(Line(0), "ジャンプ先"_sj);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

const char8_t kEndlessLoop[] =
    u8R"(
act A
scene 1 0
loop:
  SC_FUNC 1 a=flag:100 b=imm:1
  SC_FUNC 0 a=flag:100 b=result
  SC_GOTO -1 a=@loop b=@loop
)";

// A script looping for ever through SC_GOTO still lets every tick end: a pass stops after
// 20,000 commands and the next tick goes on where it stopped. It runs in a child process, which
// an alarm ends if a tick never returns.
TEST_F(AdvStageTest, APassEndsAfter20000Commands) {
    Start(Utf8(kEndlessLoop));
    ASSERT_TRUE(RunTo(kAdvStepPass));
    EXPECT_EXIT(
        {
            alarm(60);
            Tick();  // 6,666 rounds of three commands, and two more
            const bool first = Flag(100) == 6667 && Step() == kAdvStepPass;
            Tick();  // the jump back, 6,666 rounds, and one more
            std::_Exit(first && Flag(100) == 13333 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

const char8_t kThreePages[] =
    u8R"(
act A
scene 1 0
  SC_MESSAGE speaker=0
  > 一
  SC_MESSAGE speaker=0
  > 二
  SC_MESSAGE speaker=0
  > 三
  SC_END
)";

TEST_F(AdvStageTest, AutoTurnsAnUnvoicedPageAfterTheWaitAndAClickStopsIt) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    g.m_sysData.autoCancel = 1;
    ASSERT_TRUE(NextPage());
    // Switching auto on turns the page at once.
    Press(GameKey::Auto);
    EXPECT_EQ(g.m_run.autoMode, 1);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "二"_sj);
    const uint32_t typedOut = g.m_frameCount;
    EXPECT_EQ(g.m_run.autoDeadline, typedOut + 150);
    while (Step() == kAdvStepInput && g.m_frameCount < typedOut + 1000) Tick();
    EXPECT_EQ(g.m_frameCount, typedOut + 151);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "三"_sj);
    // With the auto-cancel setting a held button ends auto.
    Tick(GameKey::LeftButton);
    EXPECT_EQ(g.m_run.autoMode, 0);
}

TEST_F(AdvStageTest, SkipPassesReadPagesAndStopsAtUnreadOnes) {
    CTessera& g = *m_game;
    Start(Utf8(kThreePages));
    ASSERT_TRUE(NextPage());
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "二"_sj);
    EXPECT_FALSE(g.IsSkipAllowed());

    // A new play: the first two pages are read now.
    Start(Utf8(kThreePages));
    for (int i = 0; i < 40; ++i) Tick(GameKey::Skip);
    EXPECT_EQ(Line(0), "三"_sj);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_FALSE(g.m_message.pageRead);
    EXPECT_EQ(g.m_backlog.entries.size(), 3u);

    // With the skip-unread setting the unread page goes too, to the end of the story.
    g.m_sysData.skipUnread = 1;
    for (int i = 0; i < 40 && g.m_state.stage == kStageAdv; ++i) Tick(GameKey::Skip);
    EXPECT_EQ(g.m_state.stage, kStageStart);
}

TEST_F(AdvStageTest, ReadPagesTakeTheReadColour) {
    CTessera& g = *m_game;
    for (int play = 0; play < 2; ++play) {
        Start(Utf8(kThreePages));
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(g.m_message.pageRead, play);
        EXPECT_EQ(g.m_message.textColor, play ? 0xCDC1B4 : 0xFFFFFF);
    }
    g.m_sysData.readColour = 0;
    Start(Utf8(kThreePages));
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(g.m_message.textColor, 0xFFFFFF);
}

const char8_t kChoice[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_MESSAGE speaker=0
  > 前
  SC_END
scene 2 0
  type choice
  next A 3 0 1 2
  SC_MESSAGE speaker=0
  > どうする？
  SC_NOP
  > 行く
  SC_NOP
  > 帰る
  SC_NOP
  > 待つ
scene 3 0
  type choice
  param 10
  next A 4 7 8
  SC_MESSAGE speaker=0
  > 急いで
  SC_NOP
  > 右
  SC_NOP
  > 時間切れ
scene 4 0
  type map
  param 2
  next B 5 10 20
  SC_NOP
)";

TEST_F(AdvStageTest, AChoiceRecordHandsItsTargetsToTheChoiceStage) {
    Start(Utf8(kChoice));
    CTessera& g = *m_game;
    g.m_sysData.autoSaveAtChoice = 1;
    ASSERT_TRUE(NextPage());
    Press(GameKey::LeftButton);
    for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageSelect);
    EXPECT_EQ(g.m_state.step[kStageSelect], 0);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    EXPECT_EQ(g.m_choiceOptionCount, 3);
    EXPECT_EQ(g.m_choiceTimeLimit, 0);
    const int32_t targets[5] = {0, 1, 2, -1, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.m_run.choiceTargets[i], targets[i]) << i;
    EXPECT_EQ(std::string(g.m_choiceTexts[0].GetString()), "行く"_sj);
    EXPECT_EQ(std::string(g.m_choiceTexts[2].GetString()), "待つ"_sj);
    EXPECT_EQ(g.m_run.choiceAct, 0);
    EXPECT_EQ(g.m_run.choiceScene, 3);
    EXPECT_EQ(Line(0), "どうする？"_sj);
    EXPECT_TRUE(g.m_message.typedOut);
    EXPECT_FALSE(g.m_message.shown);
    EXPECT_EQ(g.m_autoSaveRequest, 1);
}

const char8_t kEmptyChoice[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_MESSAGE speaker=0
  > 前
scene 2 0
  type choice
  next A 3 0
scene 3 0
  SC_MESSAGE speaker=0
  > 後
)";

// A choice record without commands has no question to offer: whether the story starts on it or
// reaches it at the end of a file, it is passed like the end of a command file and its next key
// followed, instead of leaving the stage waiting.
TEST_F(AdvStageTest, AChoiceRecordWithoutCommandsIsPassed) {
    for (int scene : {1, 2}) {
        SCOPED_TRACE(scene);
        Start(Utf8(kEmptyChoice), 0, scene, 0);
        if (scene == 1) {
            ASSERT_TRUE(NextPage());
            EXPECT_EQ(Line(0), "前"_sj);
            Press(GameKey::LeftButton);
        }
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(Line(0), "後"_sj);
        EXPECT_EQ(m_game->m_script.CurrentScene()->scene, 3);
        EXPECT_TRUE(m_boxes.empty()) << LastBox();
    }
}

const char8_t kBranches[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_MESSAGE speaker=0
  > 前
scene 2 0
  type choice
  next A 3 0 1
  SC_MESSAGE speaker=0
  > どうする？
  SC_NOP
  > 行く
  SC_NOP
  > 帰る
scene 3 0
  next A 4 0
  SC_MESSAGE speaker=0
  > 行った
scene 3 1
  next A 4 0
  SC_MESSAGE speaker=0
  > 帰った
scene 4 0
  next end
  SC_MESSAGE speaker=0
  > 後
)";

TEST_F(AdvStageTest, TheChosenSceneIsPlayedAfterAChoiceReachedAtTheEndOfAFile) {
    for (int chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        Start(Utf8(kBranches));
        CTessera& g = *m_game;
        ASSERT_TRUE(NextPage());
        Press(GameKey::LeftButton);
        for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
        ASSERT_EQ(g.m_state.stage, kStageSelect);
        // What the choice stage does with an answer: load the target and go back.
        ASSERT_TRUE(g.m_script.LoadAct(g.m_run.choiceAct, g.m_run.choiceScene,
                                       g.m_run.choiceTargets[chosen]));
        g.SetStage(kStageAdv);
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(Line(0), chosen == 0 ? "行った"_sj : "帰った"_sj);
        Press(GameKey::LeftButton);
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(Line(0), "後"_sj);
    }
}

TEST_F(AdvStageTest, ATimedChoiceOffersOneButtonLessAndAMapFillsTheMapRecord) {
    CTessera& g = *m_game;
    g.m_sysData.autoSaveAtChoice = 1;
    Start(Utf8(kChoice), 0, 3, 0);
    for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageSelect);
    EXPECT_EQ(g.m_choiceTimeLimit, 10);
    EXPECT_EQ(g.m_choiceOptionCount, 1);
    EXPECT_EQ(g.m_run.choiceTargets[1], 8);
    EXPECT_EQ(std::string(g.m_choiceTexts[1].GetString()), "時間切れ"_sj);
    // Reached by LoadAct, not by a jump: no auto-save.
    EXPECT_EQ(g.m_autoSaveRequest, 0);

    Start(Utf8(kChoice), 0, 4, 0);
    for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageMap);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_mapData.mapNumber, 2);
    EXPECT_EQ(g_mapData.destinations[0].enabled, 1);
    EXPECT_EQ(g_mapData.destinations[0].act, 1);
    EXPECT_EQ(g_mapData.destinations[0].scene, 5);
    EXPECT_EQ(g_mapData.destinations[1].jump, 20);
    EXPECT_EQ(g_mapData.destinations[2].enabled, 0);
    EXPECT_EQ(g_mapData.destinations[2].act, -1);
    EXPECT_EQ(g_mapData.destinations[9].jump, -1);
}

const char8_t kSaveLoad[] =
    u8R"(
act A
scene 1 0
  SC_MESSAGE speaker=2
  > ユウ
  > 一
  SC_MESSAGE speaker=3
  > ミナ
  > 二
  SC_SETFLAG 200 a=7
  SC_BGM 9
  SC_MESSAGE speaker=0
  > 三
  SC_END
)";

TEST_F(AdvStageTest, QuickSaveAndQuickLoadBringThePageBack) {
    Start(Utf8(kSaveLoad));
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[3] = 1;
    g.m_sysData.noConfirm[4] = 1;
    ASSERT_TRUE(NextPage());
    // No quick save yet: quick load does nothing.
    Press(GameKey::QuickLoad);
    EXPECT_EQ(Step(), kAdvStepInput);
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ミナ"_sj);

    Press(GameKey::QuickSave);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(g.m_sysData.quickSaveRing, 0);
    SaveRecord record;
    ASSERT_TRUE(g.ReadSaveRecord(kQuickSaveFirstSlot, nullptr, record));
    EXPECT_STREQ(record.comment, "クイックセーブ"_sj);

    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "三"_sj);
    EXPECT_EQ(Flag(200), 7);
    EXPECT_EQ(g.m_state.display.bgm, 9);

    Press(GameKey::QuickLoad);
    EXPECT_EQ(Step(), kAdvStepSystemVoice);
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageStart});
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ミナ"_sj);
    EXPECT_EQ(Line(0), "二"_sj);
    EXPECT_EQ(Flag(200), 0);
    EXPECT_EQ(g.m_state.display.bgm, -1);
    EXPECT_EQ(g.m_backlog.entries.size(), 1u);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();

    // The ring: the next quick saves go to 153 ... 159 and then 152 again.
    for (int i = 1; i <= 8; ++i) {
        Press(GameKey::QuickSave);
        EXPECT_EQ(g.m_sysData.quickSaveRing, i % 8);
    }
}

TEST_F(AdvStageTest, QuickSaveAndQuickLoadAskFirstAndANoChangesNothing) {
    Start(Utf8(kSaveLoad));
    CTessera& g = *m_game;
    ASSERT_TRUE(NextPage());
    // The message bar carries its buttons.
    EXPECT_STREQ(g.m_buttons.Top().name, "Message");
    EXPECT_EQ(g.m_buttons.Find(5)->id, 5);
    // The query is answered by hand here: it pops back with its answer set.
    auto ask = [&](uint32_t key, int32_t waitStep, int answer) {
        Press(key);
        EXPECT_EQ(g.m_state.stage, kStageQuery);
        EXPECT_EQ(Step(), waitStep);
        EXPECT_EQ(g_queryQuestion, key == GameKey::QuickSave ? 2 : 3);
        EXPECT_EQ(g_queryFlagIndex, key == GameKey::QuickSave ? 3 : 4);
        g_queryAnswer = answer;
        g.PopStage();
        Tick();
    };
    ask(GameKey::QuickSave, kAdvStepQuickSaveAsk, 0);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(g.m_sysData.quickSaveRing, -1);
    ask(GameKey::QuickSave, kAdvStepQuickSaveAsk, 1);
    EXPECT_EQ(Step(), kAdvStepQuickSave);
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(g.m_sysData.quickSaveRing, 0);

    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ミナ"_sj);
    ask(GameKey::QuickLoad, kAdvStepQuickLoadAsk, 0);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(Speaker(), "ミナ"_sj);
    ask(GameKey::QuickLoad, kAdvStepQuickLoadAsk, 1);
    EXPECT_EQ(Step(), kAdvStepQuickLoad);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ユウ"_sj);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

TEST_F(AdvStageTest, AFailedQuickLoadGoesToTheTitle) {
    Start(Utf8(kSaveLoad));
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[4] = 1;
    g.m_sysData.quickSaveRing = 3;
    ASSERT_TRUE(NextPage());
    Press(GameKey::QuickLoad);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(LastBox(), "セーブデータが読み込めませんのでタイトルに戻ります"_sj);
}

// A quick save that cannot be written (a full disk) leaves the ring, so the next quick load
// still finds the last good one; a quick load takes the slot the ring names, and tells when
// that one cannot be read.
TEST_F(AdvStageTest, AFailedQuickSaveKeepsTheLastGoodOneForTheQuickLoad) {
    Start(Utf8(kSaveLoad));
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[3] = 1;
    g.m_sysData.noConfirm[4] = 1;
    ASSERT_TRUE(NextPage());
    Press(GameKey::QuickSave);  // slot 152: the first page
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ミナ"_sj);

    platform::SetWriteBudgetForTest(0);
    Press(GameKey::QuickSave);
    platform::SetWriteBudgetForTest(-1);
    EXPECT_EQ(LastBox(), "セーブデータ(gamesave.sav)が開けませんでした"_sj);
    EXPECT_EQ(g.m_sysData.quickSaveRing, 0);
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "三"_sj);

    m_boxes.clear();
    Press(GameKey::QuickLoad);
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Speaker(), "ユウ"_sj);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();

    // Slot 153 holds the second page, then its record is spoilt: the quick load says so, rather
    // than taking an older save without a word.
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    Press(GameKey::QuickSave);
    EXPECT_EQ(g.m_sysData.quickSaveRing, 1);
    const std::string saves = (m_dir / "gamesave.sav").string();
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile(saves, file));
    file[332 + 4384] ^= 0x55;
    ASSERT_TRUE(platform::WriteWholeFileAtomic(saves, file.data(), file.size()));
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    Press(GameKey::QuickLoad);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(LastBox(), "セーブデータが読み込めませんのでタイトルに戻ります"_sj);
}

const char8_t kWaits[] =
    u8R"(
act A
scene 1 0
  SC_WAIT -1000
  SC_SETFLAG 300 a=1
  SC_WAIT 1000
  SC_SETFLAG 300 a=2
  SC_WAIT 0
  SC_SETFLAG 300 a=3
  SC_SELOOP 5
  SC_SE 3
  SC_WAIT 0
  SC_SE 3
  SC_SELOOP 5
  SC_WAIT 0
  SC_END
)";

TEST_F(AdvStageTest, TimedWaitsAndOneSoundPerPass) {
    Start(Utf8(kWaits));
    CTessera& g = *m_game;
    ASSERT_TRUE(RunTo(kAdvStepTimedWait));
    // A skippable wait ends at a click.
    Press(GameKey::LeftButton);
    Tick();
    EXPECT_EQ(Flag(300), 1);
    ASSERT_EQ(Step(), kAdvStepTimedWait);
    const uint32_t start = g.m_frameCount;
    while (Step() == kAdvStepTimedWait)
        Tick(g.m_frameCount % 2 ? uint32_t{GameKey::LeftButton} : 0u);
    EXPECT_EQ(g.m_frameCount - start, 61u);
    Tick();
    EXPECT_EQ(Flag(300), 2);
    // SC_WAIT 0 waits for the player as after a page.
    EXPECT_EQ(Step(), kAdvStepInput);
    // With sound on, each SE that sounds asks for its file (there is none here).
    g.m_sysData.mute[kSoundMaster] = 0;
    Press(GameKey::LeftButton);
    Tick();
    EXPECT_EQ(Flag(300), 3);
    EXPECT_EQ(m_boxes, Strings("SEが開けません\nNo: 5"_sj));
    m_boxes.clear();
    Press(GameKey::LeftButton);
    Tick();
    EXPECT_EQ(m_boxes, Strings("SEが開けません\nNo: 3"_sj));
}

TEST_F(AdvStageTest, HideWindowAndRightClickFunctions) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    ASSERT_TRUE(NextPage());
    Press(GameKey::MessageHide);
    Tick();
    EXPECT_EQ(Step(), kAdvStepHidden);
    EXPECT_FALSE(g.m_message.shown);
    Press(GameKey::LeftButton);
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_TRUE(g.m_message.shown);
    EXPECT_EQ(Line(0), "一"_sj);

    // Right-click function 3 opens the configuration, which comes back to step 400.
    g.m_sysData.rightClickFunction = 3;
    Press(GameKey::RightButton);
    EXPECT_EQ(g.m_state.stage, kStageConfig);
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_TRUE(g.m_message.shown);

    g.m_sysData.rightClickFunction = 9;
    Press(GameKey::RightButton);
    EXPECT_EQ(LastBox(), "右クリックに無効な機能番号が設定されています"_sj);
    EXPECT_EQ(Step(), kAdvStepInput);
    // The boss key leaves for the minimised stage.
    Press(GameKey::Boss);
    EXPECT_EQ(g.m_state.stage, kStageMinimize);
}

TEST_F(AdvStageTest, BeginPlaySessionStartsFromTheDefaults) {
    CTessera& g = *m_game;
    g.m_persistentFlags[0] = 1000;
    g.m_persistentFlags[7] = 70;
    g.m_state.flags[500] = 5;
    g.m_run.skipMode = 1;
    g.m_state.display.bgm = 4;
    g.BeginPlaySession();
    EXPECT_EQ(Flag(500), 0);
    EXPECT_EQ(Flag(7), 70);
    EXPECT_EQ(Flag(SysFlag::FlagPositionFromBottom), 1);
    EXPECT_EQ(Flag(SysFlag::CalendarMonth), 9);
    EXPECT_EQ(Flag(SysFlag::CalendarDay), 1);
    EXPECT_EQ(g.SPTGetFlagValue(0), Flag(SysFlag::ReturnFile) + 1);
    EXPECT_GT(Flag(SysFlag::ReturnFile), 1000);
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kBlackScreen);
    EXPECT_EQ(g.m_state.display.bgm, -1);
    EXPECT_EQ(g.m_run.skipMode, 0);
    EXPECT_EQ(g.m_run.restartAtEnd, 1);
}

}  // namespace

namespace {

const char8_t kJumpToChoice[] =
    u8R"(
act A
scene 1 0
  SC_SETFLAG 40 a=1
  SC_MESSAGE speaker=0
  > 一
  SC_MESSAGE speaker=0
  > 二
  SC_JUMP -1 a=imm:5 b=imm:5
scene 1 5
  type choice
  next A 2 0 1
  SC_MESSAGE speaker=0
  > 選べ
  SC_NOP
  > 上
  SC_NOP
  > 下
scene 3 0
  next A 4 0
  SC_END
scene 4 0
  type passover
  next A 5 0
  SC_MESSAGE speaker=0
  > 飛ばされる
scene 5 0
  next A 77 0
  SC_MESSAGE speaker=0
  > 最後
)";

TEST_F(AdvStageTest, VoiceEndTurningTheBacklogKeyAndAJumpIntoAChoice) {
    Start(Utf8(kJumpToChoice));
    CTessera& g = *m_game;
    g.m_sysData.autoSaveAtChoice = 1;
    // Flag 40 turns a page without an audible voice by itself, once.
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "一"_sj);
    Tick();
    EXPECT_EQ(Step(), kAdvStepPass);
    EXPECT_EQ(Flag(SysFlag::AutoPageOnVoiceEnd), 0);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "二"_sj);
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);

    // The backlog opens with two pages in the history and comes back to step 600.
    Press(GameKey::Backlog);
    EXPECT_EQ(g.m_state.stage, kStageBacklog);
    EXPECT_EQ(Step(), kAdvStepBackFromBacklog);
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);

    // The jump reaches a choice: it is offered with an auto-save request.
    Press(GameKey::LeftButton);
    for (int i = 0; i < 8 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageSelect);
    EXPECT_EQ(g.m_autoSaveRequest, 1);
    EXPECT_EQ(g.m_choiceOptionCount, 2);
    EXPECT_EQ(std::string(g.m_choiceTexts[1].GetString()), "下"_sj);
}

TEST_F(AdvStageTest, APassOverRecordIsSkippedAndAFailedSceneChangeRestarts) {
    Start(Utf8(kJumpToChoice), 0, 3, 0);
    CTessera& g = *m_game;
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "最後"_sj);
    EXPECT_EQ(g.m_script.CurrentScene()->scene, 5);
    // Scene 77 does not exist: the box of the loader, then the start stage.
    Press(GameKey::LeftButton);
    for (int i = 0; i < 5 && g.m_state.stage == kStageAdv; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageStart);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(LastBox().rfind("スクリプトが見つかりません"_sj, 0), 0u) << LastBox();
}

// A button of the message bar at the top-left corner, clicked by a press and release on it.
class AdvBarTest : public AdvFixture {
protected:
    void Click(int32_t id) {
        CTessera& g = *m_game;
        m_def = ButtonDef{};
        m_def.id = id;
        m_def.screen = {0, 0, 100, 100};
        if (g.m_buttons.Find(id)->id != id) g.m_buttons.Add(&m_def);
        g.m_mouseX = 50;
        g.m_mouseY = 50;
        Tick();
        Tick(GameKey::LeftButton);
        Tick();
    }
    ButtonDef m_def{};
};

const char8_t kCalendarPages[] =
    u8R"(
act A
scene 1 0
  SC_SETFLAG 20 a=1
  SC_SETFLAG 23 a=1
  SC_MESSAGE speaker=0
  > 一
  SC_MESSAGE speaker=0
  > 二
  SC_END
)";

TEST_F(AdvBarTest, TheCalendarGoesWithTheWindowAndSlidesOutAndIn) {
    Start(Utf8(kCalendarPages));
    CTessera& g = *m_game;
    g.m_sysData.showDate = 1;
    g.m_sysData.choiceWindowShown = 1;
    ASSERT_TRUE(NextPage());
    const int32_t plate = m_game->m_calendarHud.sprite[CalendarHud::kPlate];
    ASSERT_NE(plate, -1);
    // Hiding the window hides the calendar; showing it builds it again.
    Press(GameKey::MessageHide);
    Tick();
    EXPECT_EQ(Step(), kAdvStepHidden);
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    EXPECT_EQ(Flag(SysFlag::CalendarShown), 1);
    Press(GameKey::LeftButton);
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    ASSERT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);

    // Out over 30 frames, then the setting flips and the display is built slid out.
    Click(12);
    EXPECT_EQ(Step(), kAdvStepSlideStart);
    Tick();
    EXPECT_EQ(Step(), kAdvStepSlide);
    EXPECT_EQ(g.m_buttons.Find(12)->id, -1);
    EXPECT_EQ(Line(0), "一"_sj);
    const SpriteSlot* sprite = g.GetSprite(1, m_game->m_calendarHud.sprite[CalendarHud::kPlate]);
    ASSERT_NE(sprite, nullptr);
    for (int i = 0; i < 14; ++i) Tick();
    EXPECT_EQ(sprite->xFrom, -(14 * 100 / 30) * CalendarHud::kSlide / 100);
    ASSERT_TRUE(RunTo(kAdvStepInput, 40));
    EXPECT_EQ(g.m_sysData.calendarSlidOut, 1);
    sprite = g.GetSprite(1, m_game->m_calendarHud.sprite[CalendarHud::kPlate]);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->xFrom, -CalendarHud::kSlide);
    // Slid out, "out" does nothing and "in" brings it back.
    Click(12);
    EXPECT_EQ(Step(), kAdvStepInput);
    Click(11);
    ASSERT_TRUE(RunTo(kAdvStepInput, 40));
    EXPECT_EQ(g.m_sysData.calendarSlidOut, 0);
    sprite = g.GetSprite(1, m_game->m_calendarHud.sprite[CalendarHud::kPlate]);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->xFrom, 0);

    // The configuration hides it and the way back shows it again.
    g.m_sysData.rightClickFunction = 3;
    Press(GameKey::RightButton);
    EXPECT_EQ(g.m_state.stage, kStageConfig);
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    g.PopStage();
    Tick();
    EXPECT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    EXPECT_EQ(Line(0), "一"_sj);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

TEST_F(AdvBarTest, TheBarToggleRebuildsTheBar) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    g.m_sysData.choiceWindowShown = 1;
    ASSERT_TRUE(NextPage());
    const int contexts = g.m_buttons.GetContextCount();
    g.m_buttons.Remove(5);
    Click(15);
    EXPECT_EQ(g.m_sysData.choiceWindowShown, 0);
    EXPECT_EQ(g.m_buttons.GetContextCount(), contexts);
    EXPECT_STREQ(g.m_buttons.Top().name, "Message");
    EXPECT_EQ(g.m_buttons.Find(5)->id, 5);
    EXPECT_EQ(Line(0), "一"_sj);
}

TEST_F(AdvStageTest, TaskbarButtonsStartAndStopAutoAndSkip) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    ASSERT_TRUE(NextPage());
    // Stop does nothing while neither mode runs.
    PushWindowCommand(kWindowCommandStop);
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    PushWindowCommand(kWindowCommandAuto);
    Tick();
    EXPECT_EQ(g.m_run.autoMode, 1);
    EXPECT_EQ(Step(), kAdvStepPass);
    ASSERT_TRUE(NextPage());
    PushWindowCommand(kWindowCommandStop);
    Tick();
    EXPECT_EQ(g.m_run.autoMode, 0);
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(Line(0), "二"_sj);
    g.m_sysData.skipUnread = 1;
    PushWindowCommand(kWindowCommandSkip);
    Tick();
    EXPECT_EQ(g.m_run.skipMode, 1);
    EXPECT_EQ(Step(), kAdvStepPass);
    ClearWindowCommands();
}

TEST_F(AdvStageTest, ANoToAQueryRestartsTheAutoWait) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    g.m_sysData.autoWait[0] = 77;
    ASSERT_TRUE(NextPage());
    for (int32_t ask : {kAdvStepReturnAsk, kAdvStepQuickSaveAsk, kAdvStepQuickLoadAsk}) {
        SCOPED_TRACE(ask);
        g.m_run.autoDeadline = 0;
        g_queryAnswer = 0;
        g.m_state.step[kStageAdv] = ask;
        Tick();
        EXPECT_EQ(Step(), kAdvStepInput);
        EXPECT_EQ(g.m_run.autoDeadline, g.m_frameCount + 77);
    }
}

TEST_F(AdvStageTest, TheSystemVoiceIsWaitedForAndTheBossScreenBringsBackTheExtraButton) {
    Start(Utf8(kThreePages));
    CTessera& g = *m_game;
    Tick();
    ASSERT_EQ(Step(), kAdvStepSystemVoice);
    const uint32_t before = platform::timeGetTime();
    Tick();
    EXPECT_EQ(Step(), kAdvStepWaitSystemVoice);
    EXPECT_GE(g.m_advLocal.systemVoiceDeadline, before + 10000);
    EXPECT_LE(g.m_advLocal.systemVoiceDeadline, platform::timeGetTime() + 10000);

    ASSERT_TRUE(NextPage());
    g.m_state.flags[SysFlag::ExtraMessageButton] = 1;
    Press(GameKey::Boss);
    ASSERT_EQ(g.m_state.stage, kStageMinimize);
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(), kAdvStepInput);
    EXPECT_EQ(g.m_buttons.Find(10)->id, 10);
}

}  // namespace
