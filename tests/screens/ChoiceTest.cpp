#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "ScreenGolden.h"
#include "Strings.h"
#include "core/TextureSlots.h"
#include "engine/Cp932Literal.h"
#include "engine/GestureRecognizerPan.h"
#include "platform/File.h"
#include "script/SysFlag.h"
#include "tools/lib/DemoPictures.h"

namespace {

// Scene 2 is the choice; its targets are scene 3 with jumps 0-2, and jump 2 starts another
// choice.
const char8_t kScenario[] =
    u8R"(
act A
scene 2 0
  type choice
  next A 3 0 1 2
  SC_MESSAGE speaker=0
  > どうする？
scene 3 0
  SC_NOP
scene 3 1
  SC_NOP
scene 3 2
  type choice
  next A 3 0 1
  SC_NOP
)";

class ChoiceTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        WriteScenario(kScenario);
        CTessera& g = *m_game;
        g.m_sysData.choiceWindowShown = 1;
        g.m_sysData.quickSaveRing = -1;
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
    }
    // The choice as the ADV stage hands it over.
    void Offer(int count, int timeLimit = 0) {
        CTessera& g = *m_game;
        g.m_run.choiceAct = 0;
        g.m_run.choiceScene = 3;
        for (int i = 0; i < 5; ++i) g.m_run.choiceTargets[i] = i < count ? i : -1;
        g.m_choiceOptionCount = timeLimit ? count - 1 : count;
        g.m_choiceTimeLimit = timeLimit;
        for (int i = 0; i < count; ++i) g.m_choiceTexts[i] = "choice";
        g.m_state.stage = kStageSelect;
        Step(kStageSelect) = 0;
    }
    void Open() {
        for (int i = 0; i < 4 && Step(kStageSelect) != 100 && Step(kStageSelect) != 150; ++i)
            Tick();
    }
    const SceneRecord* Scene() { return m_game->m_script.CurrentScene(); }
    // Leaves a screen pushed over the choice; the choice takes its buttons back.
    void LeaveBackToTheChoice() {
        m_game->PopStage();
        Tick();
        Tick();
        EXPECT_EQ(TopContext(), "SELECT");
        EXPECT_EQ(Step(kStageSelect), 210);
        EXPECT_TRUE(m_game->m_buttons.IsEnabled());
    }
    // A swipe of one finger from the middle of the screen by (dx, dy).
    void Swipe(int dx, int dy) {
        GESTURERECOGNIZER* pan = m_game->m_gestures.GetRecognizer(GestureSet::kPan);
        TouchContact touches[kTouchContactCount];
        touches[0] = {1, 640, 360};
        pan->Update(0, 1, touches);
        touches[0] = {1, 640 + dx, 360 + dy};
        pan->Update(10, 1, touches);
    }
    // A button the message bar does not show, added to the choice's context.
    void AddBarButton(int id) {
        const ButtonDef def{id, {0, 700, 20, 719}, 0, {5, 5, 5}, {}, {}};
        m_game->m_buttons.Add(&def);
    }
};

TEST_F(ChoiceTest, EachOptionLoadsItsTarget) {
    for (int option = 0; option < 3; ++option) {
        SCOPED_TRACE(option);
        CTessera& g = *m_game;
        g.m_state.flags[SysFlag::ReturnDepth] = 4;
        Offer(3);
        Tick();
        EXPECT_EQ(Step(kStageSelect), 50);  // one tick later without fast effects
        Open();
        ASSERT_EQ(Step(kStageSelect), 100);
        EXPECT_EQ(TopContext(), "SELECT");
        EXPECT_EQ(ButtonIds(), (std::vector<int>{19, 20, 21, 5, 6, 8, 9, 1, 2, 3, 13, 14, 4}));
        EXPECT_STREQ(g.m_buttons.Find(19)->text.GetString(), "choice");
        ClickButton(19 + option);
        Tick();
        Tick();
        EXPECT_EQ(g.m_state.stage, kStageAdv);
        EXPECT_EQ(Step(kStageSelect), 0);
        ASSERT_NE(Scene(), nullptr);
        EXPECT_EQ(Scene()->jump, option);
        EXPECT_EQ(g.m_state.flags[SysFlag::ReturnDepth], 5);
        EXPECT_EQ(TopContext(), "ROOT CONTEXT");
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
    }
    // The third target starts another choice: its return point is written.
    EXPECT_TRUE(std::filesystem::exists(SavePath("rs00000000.dat")));
}

// A choice whose target scene has been read is drawn in the read-text colour; the texts stand
// 95 pixels into the button, 12 down in the five-row layout and 66 down in the three-row one.
TEST_F(ChoiceTest, LabelsShowWhichTargetsWereRead) {
    CTessera& g = *m_game;
    g.m_textRead[2] = 1;  // act A starts at entry 0; record 2 is scene 3 jump 1
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        g.m_state.flags[SysFlag::ChoiceType] = layout;
        Offer(3);
        Open();
        ASSERT_EQ(Step(kStageSelect), 100);
        std::vector<uint32_t> colors;
        for (int id : {19, 20, 21}) colors.push_back(g.m_buttons.Find(id)->color);
        EXPECT_EQ(colors, (std::vector<uint32_t>{0xffffff, 0xcdc1b4, 0xffffff}));
        ButtonItem first = *g.m_buttons.Find(19);
        first.state = kButtonNormal;
        g.m_drawList1.clear();
        g.AddButtonDrawItem(first);
        ASSERT_FALSE(g.m_drawList1.empty());
        const DrawItem& text = g.m_drawList1.back();
        EXPECT_EQ(text.kind, kSpriteText);
        EXPECT_EQ(text.x, 242 + 95);
        EXPECT_EQ(text.y, (layout == 0 ? 64 + 12 : 66 + 66));
        g.m_buttons.PopToRoot();
    }
}

TEST_F(ChoiceTest, TimedChoiceRunsOutIntoTheLastTarget) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    Offer(2, 1);  // one button, the second target on time-out
    Tick();
    EXPECT_EQ(Step(kStageSelect), 200);  // fast effects: the buttons at once
    Open();
    ASSERT_EQ(Step(kStageSelect), 150);
    // No saving, loading or return in a timed choice.
    EXPECT_EQ(ButtonIds(), (std::vector<int>{19, 8, 9, 1, 2, 3, 4}));
    const uint32_t end = g.m_choiceTimer[1];
    EXPECT_EQ(end - g.m_choiceTimer[0], 60u);
    // The timer icon at (672, 116) steps through its frames, 31 pixels apart in the sheet.
    while (g.m_frameCount < g.m_choiceTimer[2]) Tick();
    Tick();
    Tick();
    const SpriteSlot* icon = nullptr;
    for (const SpriteSlot& sprite : g.m_layer1)
        if (sprite.used && sprite.texture == 5 && sprite.xFrom == 672 && sprite.yFrom == 116)
            icon = &sprite;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->sourceFrom.left, 945);
    EXPECT_EQ(icon->sourceFrom.right, 973);
    EXPECT_EQ(icon->sourceFrom.top % 31, 0);
    EXPECT_EQ(icon->sourceFrom.bottom - icon->sourceFrom.top, 31);
    Press(kInputQuickSave);  // only the choice buttons count here
    while (g.m_frameCount < end) Tick();
    EXPECT_EQ(Step(kStageSelect), 150);
    Tick();
    EXPECT_EQ(g.m_run.chosenIndex, 1);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(Scene()->jump, 1);
}

TEST_F(ChoiceTest, AutomaticSavesGoRoundTheRing) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    std::vector<int> next;
    for (int32_t start : {151, 152, 0}) {
        g.m_sysData.nextAutoSaveSlot = start;
        g.m_autoSaveRequest = 1;
        Offer(2);
        Open();
        EXPECT_EQ(g.m_autoSaveRequest, 0);
        next.push_back(g.m_sysData.nextAutoSaveSlot);
        g.m_buttons.PopToRoot();
    }
    EXPECT_EQ(next, (std::vector<int>{152, 137, 137}));
    ASSERT_TRUE(g.ReadSaveSlotInfo());
    EXPECT_TRUE(g.m_slotInfo[151].present);
    EXPECT_TRUE(g.m_slotInfo[136].present);
    EXPECT_FALSE(g.m_slotInfo[137].present);
    g.m_autoSaveRequest = 0;
    Offer(2);
    Open();
    EXPECT_EQ(g.m_sysData.nextAutoSaveSlot, 137);  // nothing was asked for
}

// An automatic save that cannot be written (a full disk) leaves the ring where it was: the next
// one tries the same slot instead of leaving a gap that hides the order of the saves.
TEST_F(ChoiceTest, AFailedAutomaticSaveLeavesTheRing) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    g.m_sysData.nextAutoSaveSlot = 140;
    g.m_autoSaveRequest = 1;
    platform::SetWriteBudgetForTest(0);
    Offer(2);
    Open();
    platform::SetWriteBudgetForTest(-1);
    EXPECT_EQ(g.m_autoSaveRequest, 0);
    EXPECT_EQ(g.m_sysData.nextAutoSaveSlot, 140);
    g.m_buttons.PopToRoot();
    g.m_autoSaveRequest = 1;
    Offer(2);
    Open();
    EXPECT_EQ(g.m_sysData.nextAutoSaveSlot, 141);
    g.ReadSaveSlotInfo();
    EXPECT_TRUE(g.m_slotInfo[140].present);
}

TEST_F(ChoiceTest, ReplayTakesRecordedAnswersWhileTheyFit) {
    CTessera& g = *m_game;
    g.m_run.replaying = 1;
    g.m_run.recordedChoiceIndex = 0;
    g.m_run.recordedChoices[0] = 1;
    g.m_run.recordedChoices[1] = 4;  // no such target here: the player chooses
    Offer(3);
    Tick();
    EXPECT_EQ(Step(kStageSelect), 500);
    Tick();
    Tick();
    EXPECT_EQ(Scene()->jump, 1);
    Offer(3);
    Tick();
    EXPECT_EQ(Step(kStageSelect), 50);
    g.m_run.recordedChoiceIndex = 8;  // past the recorded answers
    Offer(3);
    Tick();
    EXPECT_EQ(Step(kStageSelect), 50);
}

TEST_F(ChoiceTest, AutoAndSkipSurviveOnlyWithTheirKeepSetting) {
    CTessera& g = *m_game;
    for (int keep : {0, 1}) {
        g.m_sysData.keepAutoAfterChoice = static_cast<uint8_t>(keep);
        g.m_run.autoMode = 0;
        Offer(2);
        Open();
        Press(kInputAuto);
        EXPECT_EQ(g.m_run.autoMode, 1);
        ClickButton(19);
        Tick();
        Tick();
        EXPECT_EQ(g.m_run.autoMode, keep);
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
    }
}

TEST_F(ChoiceTest, BadLayoutIsReportedAndQuickSaveAsks) {
    CTessera& g = *m_game;
    g.m_state.flags[SysFlag::ChoiceType] = 2;
    Offer(2);
    Open();
    EXPECT_EQ(m_messageBoxes, Strings("システムエラー|選択肢のタイプが異常です"_sj));
    EXPECT_EQ(g.m_choiceLayout, 0);
    Press(kInputQuickSave);
    EXPECT_EQ(g.m_state.stage, kStageQuery);
    EXPECT_EQ(g_queryFlagIndex, 3);
    g_queryAnswer = 1;
    g.PopStage();
    Tick();
    Tick();
    EXPECT_EQ(g.m_sysData.quickSaveRing, 0);
    ASSERT_TRUE(g.ReadSaveSlotInfo());
    EXPECT_TRUE(g.m_slotInfo[152].present);
    EXPECT_EQ(Step(kStageSelect), 100);
}

// The configuration and the status screen (through the extra bar button a script may add) open
// over the choice and come back to it, as the save screen does below.
TEST_F(ChoiceTest, ScreensOverTheChoiceComeBackToIt) {
    CTessera& g = *m_game;
    Offer(2);
    Open();
    for (auto [id, stage] : {std::pair{8, kStageConfig}, {10, kStageStatus}}) {
        SCOPED_TRACE(id);
        if (id == 10) g.SetExtraMessageButton(true);
        ClickButton(id);
        Tick();
        EXPECT_EQ(g.m_state.stage, stage);
        EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageSelect});
        LeaveBackToTheChoice();
        Open();
    }
}

TEST_F(ChoiceTest, SaveScreenOverTheChoiceComesBackToIt) {
    CTessera& g = *m_game;
    Offer(2);
    Open();
    ClickButton(13);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
    EXPECT_EQ(g_saveLoadMode[0], 1);
    EXPECT_EQ(g_saveLoadMode[1], 0);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageSelect});
    LeaveBackToTheChoice();
}

// A picture insert shown over the choice is there again when a screen that takes its texture
// slot for its own pictures closes.
TEST_F(ChoiceTest, ThePictureInsertComesBackAfterAScreenOverTheChoice) {
    CTessera& g = *m_game;
    constexpr int32_t kInsert = 7;
    Archive("cg.fpk", {{"INSERT.KG", Kg(200, 100, 0xffe04040)}});
    g.m_cgTable[kInsert] = {"INSERT.KG", kTableKG, 0};
    ASSERT_TRUE(g.LoadKG(kInsert, kPictureInsertSlot));
    g.m_state.display.kgSlot14 = kInsert;
    g.m_message.pictureInsertShown = 1;
    Offer(2);
    Open();
    for (int id : {8, 10, 13}) {
        SCOPED_TRACE(id);
        if (id == 10) g.SetExtraMessageButton(true);
        ClickButton(id);
        Tick();
        // The screen's own sheet in the slot, as the configuration pages and the save
        // screen's previews load theirs.
        Archive("chip.fpk", {{"sheet.kg", Kg(32, 18, 0xff808080)}});
        ASSERT_TRUE(g.LoadChip("sheet.kg", kScreenSheet2Slot, nullptr));
        LeaveBackToTheChoice();
        Open();
        const CDD9Texture& slot = g.m_textures[kPictureInsertSlot];
        EXPECT_EQ(slot.m_width, 200);
        EXPECT_EQ(slot.m_height, 100);
        EXPECT_EQ(g.m_message.pictureInsertShown, 1);
    }
}

// The bar functions of the choice: the backlog opens over it (a jump back from there starts the
// next choice afresh), swipes, the bar toggle, the calendar slide and the return.
TEST_F(ChoiceTest, BarFunctionsOfTheChoice) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    g.m_backlog.entries.resize(1);
    Offer(2);
    Open();
    Press(kInputBacklog);
    EXPECT_EQ(g.m_state.stage, kStageSelect);  // one page: no backlog
    g.m_backlog.entries.resize(2);
    Press(kInputBacklog);
    EXPECT_EQ(g.m_state.stage, kStageBacklog);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageSelect});
    EXPECT_EQ(Step(kStageSelect), 850);
    g.PopStage();
    Tick();
    EXPECT_EQ(Step(kStageSelect), 200);
    Open();

    // Swipes: left auto, right skip, down hides the windows.
    Swipe(-150, 0);
    Tick();
    EXPECT_EQ(g.m_run.autoMode, 1);
    Swipe(150, 0);
    Tick();
    EXPECT_EQ(g.m_run.skipMode, 1);
    EXPECT_EQ(g.m_run.autoMode, 0);
    Swipe(0, 150);
    Tick();
    EXPECT_EQ(Step(kStageSelect), 830);
    Tick();
    Press(kInputMessageHide);
    Tick();
    Open();
    ASSERT_EQ(Step(kStageSelect), 100);

    // The bar toggle hides the bar along with its setting.
    AddBarButton(15);
    ClickButton(15);
    EXPECT_EQ(g.m_sysData.choiceWindowShown, 0);
    EXPECT_EQ(g.m_message.barShown, 0);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{19, 20}));

    // The calendar slides out in 30 frames and the setting flips.
    g.m_sysData.calendarSlidOut = 0;
    AddBarButton(11);
    ClickButton(11);
    EXPECT_EQ(Step(kStageSelect), 140);
    Tick();
    EXPECT_FALSE(HasButton(11));
    for (int i = 0; i < 29; ++i) Tick();
    EXPECT_EQ(Step(kStageSelect), 145);
    Tick();
    EXPECT_EQ(Step(kStageSelect), 100);
    EXPECT_EQ(g.m_sysData.calendarSlidOut, 1);

    // The return asks first, and only with a return point.
    AddBarButton(17);
    ClickButton(17);
    EXPECT_EQ(g.m_state.stage, kStageSelect);
    g.m_state.flags[SysFlag::ReturnDepth] = 1;
    ClickButton(17);
    EXPECT_EQ(g.m_state.stage, kStageQuery);
    EXPECT_EQ(g_queryQuestion, 7);
    EXPECT_EQ(g_queryFlagIndex, 14);
}

// The page-end icon keeps moving while a choice waits.
TEST_F(ChoiceTest, WaitIconMovesOnDuringTheChoice) {
    CTessera& g = *m_game;
    for (int timed : {0, 1}) {
        SCOPED_TRACE(timed);
        g.m_sysData.fastEffects = 1;
        Offer(timed ? 3 : 2, timed ? 5 : 0);
        Open();
        g.m_message.waitIconFrame = 0;
        g.m_message.waitIconTime = g.m_frameCount;
        for (int i = 0; i < 7; ++i) Tick();
        EXPECT_EQ(g.m_message.waitIconFrame, 0);
        Tick();  // more than 6 frames on
        EXPECT_EQ(g.m_message.waitIconFrame, 1);
        g.m_buttons.PopToRoot();
    }
}

// A jump back from the backlog opened over the choice leaves the choice's step at its start.
TEST_F(ChoiceTest, JumpBackFromTheBacklogOverTheChoice) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    g.m_sysData.noConfirm[13] = 1;
    g.m_state.stageStack = {kStageTitle};
    g.m_backlog.entries.resize(2);
    int32_t* key = g.m_backlog.entries.front().scene.reserved;
    key[0] = 0;
    key[1] = 2;  // the choice scene
    Offer(2);
    Open();
    Press(kInputBacklog);
    ASSERT_EQ(g.m_state.stage, kStageBacklog);
    for (int i = 0; i < 4 && Step(kStageBacklog) != 100; ++i) Tick();
    ClickButton(1001);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
    EXPECT_EQ(Step(kStageSelect), 0);
}

// A choice with nothing the player could take (no target at all, timed or not; or a timed
// choice whose only target, the time-out's, cannot be loaded) reports the missing scene and
// goes back to the start as a scene change that fails does, instead of waiting for ever.
TEST_F(ChoiceTest, AChoiceWithNothingToTakeGoesBackToTheStart) {
    struct Case {
        const char* name;
        int targets, timeLimit;
        int32_t firstTarget;  // the jump of the first target, when there is one
    };
    const Case cases[] = {
        {"untimed, no target", 0, 0, 0},
        {"timed, no target", 0, 1, 0},
        {"timed, a time-out target that does not load", 1, 1, 9},
    };
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        g.m_buttons.Push(kMessageContext);
        Offer(c.targets, c.timeLimit);
        if (c.targets > 0) g.m_run.choiceTargets[0] = c.firstTarget;
        for (int i = 0; i < 200 && g.m_state.stage == kStageSelect; ++i) Tick();
        EXPECT_EQ(g.m_state.stage, kStageStart);
        EXPECT_EQ(Step(kStageSelect), 0);
        EXPECT_EQ(g.m_buttons.GetContextCount(), 1);
        EXPECT_TRUE(g.m_state.stageStack.empty());
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].find("システムエラー|スクリプトが見つかりません"_sj), 0u)
            << m_boxes[0];
        for (const SpriteSlot& sprite : g.m_layer1) EXPECT_FALSE(sprite.used);
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
    }
}

// A replayed answer whose scene cannot be loaded leaves the choice to the player, who then
// sees the buttons and can take another target.
TEST_F(ChoiceTest, AReplayedAnswerThatDoesNotLoadShowsTheChoice) {
    CTessera& g = *m_game;
    g.m_run.replaying = 1;
    g.m_run.recordedChoiceIndex = 0;
    g.m_run.recordedChoices[0] = 1;
    Offer(3);
    g.m_run.choiceTargets[1] = 9;  // no such scene
    Tick();
    EXPECT_EQ(Step(kStageSelect), 500);
    Tick();
    EXPECT_EQ(m_boxes.size(), 1u);  // the scene's own message
    Open();
    ASSERT_EQ(Step(kStageSelect), 100);
    EXPECT_EQ(TopContext(), "SELECT");
    EXPECT_TRUE(HasButton(19));
    ClickButton(19);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(Scene()->jump, 0);
}

// Play that reaches the choice scene from the ADV stage, as a new game does.
class ChoicePlayTest : public ChoiceTest {
protected:
    void Arrive() {
        CTessera& g = *m_game;
        g.m_sysData.fastEffects = 1;
        g.m_buttons.PopToRoot();
        g.ResetGameState();
        g.SetStage(kStageTitle);
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
        g.BeginPlaySession();
        g.PushStage(kStageAdv);
        Step(kStageAdv) = 0;
        ASSERT_NO_FATAL_FAILURE(RunToTheChoice());
    }
    void RunToTheChoice() {
        for (int i = 0; i < 20 && Step(kStageSelect) != 100; ++i) Tick();
        ASSERT_EQ(Step(kStageSelect), 100);
        ASSERT_EQ(m_game->m_state.stage, kStageSelect);
    }
    // The context stack from the top down (popped to the root on the way).
    std::vector<std::string> TakeContexts() {
        std::vector<std::string> names;
        while (m_game->m_buttons.GetContextCount() > 1) {
            names.push_back(TopContext());
            m_game->m_buttons.Pop();
        }
        return names;
    }
};

// After a quick load or a return from the choice, the game comes back to the choice with the
// button contexts of a fresh arrival: the choice's context over the message bar's, once.
TEST_F(ChoicePlayTest, LoadsFromTheChoiceLeaveTheContextsOfAFreshArrival) {
    CTessera& g = *m_game;
    const std::vector<std::string> fresh{"SELECT", "Message"};
    for (bool quickLoad : {true, false}) {
        SCOPED_TRACE(quickLoad ? "quick load" : "return");
        ASSERT_NO_FATAL_FAILURE(Arrive());
        if (quickLoad) {
            g.m_sysData.noConfirm[3] = g.m_sysData.noConfirm[4] = 1;
            Press(kInputQuickSave);
            ASSERT_EQ(Step(kStageSelect), 100);
            Press(kInputQuickLoad);
        } else {
            // Through the third target, another choice, whose return goes back to the first.
            ClickButton(21);
            ASSERT_NO_FATAL_FAILURE(RunToTheChoice());
            ASSERT_NE(Scene(), nullptr);
            ASSERT_EQ(Scene()->jump, 2);
            g.m_sysData.noConfirm[14] = 1;
            AddBarButton(17);
            ClickButton(17);
        }
        ASSERT_NO_FATAL_FAILURE(RunToTheChoice());
        ASSERT_NE(Scene(), nullptr);
        EXPECT_EQ(Scene()->scene, 2);
        EXPECT_EQ(TakeContexts(), fresh);
    }
}

// The question of a choice is spoken when the choice is offered, unless skip runs, as any
// page's voice.
TEST_F(ChoicePlayTest, TheQuestionsVoiceStarts) {
    const char8_t kVoicedChoice[] =
        u8R"(
act A
scene 2 0
  type choice
  next A 3 0 1
  SC_MESSAGE speaker=2 voice=2
  > アオイ
  > 「放課後、どこに行こうか」
  SC_NOP
  > 屋上
  SC_NOP
  > 図書室
)";
    WriteScenario(kVoicedChoice);
    Archive("CV02.FPK", {{"0002.ogg", Ogg(44100)}});
    CTessera& g = *m_game;
    g.m_script = CScript();  // not the scene table read before
    g.m_sysData.mute[kSoundMaster] = 0;
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipping" : "not skipping");
        g.m_voice.Stop();
        g.m_sysData.fastEffects = 1;
        g.m_buttons.PopToRoot();
        g.ResetGameState();
        g.SetStage(kStageTitle);
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
        g.BeginPlaySession();
        g.m_run.skipMode = skip ? 1 : 0;
        g.PushStage(kStageAdv);
        Step(kStageAdv) = 0;
        ASSERT_NO_FATAL_FAILURE(RunToTheChoice());
        EXPECT_EQ(g.m_voice.IsPlaying(), !skip);
        EXPECT_EQ(g.m_backlog.entries.back().voice, 2);
    }
    EXPECT_TRUE(m_messageBoxes.empty());
}

// The remaining time of a timed choice: tens of seconds (none below ten), seconds and tenths,
// digits of the message sheet right of the timer icon.
TEST_F(ChoiceTest, ATimedChoiceCountsDown) {
    CTessera& g = *m_game;
    g.m_sysData.fastEffects = 1;
    Offer(3, 12);
    Open();
    ASSERT_EQ(Step(kStageSelect), 150);
    const uint32_t end = g.m_choiceTimer[1];
    // The digits shown, blank as -1, for the frames left before the time-out.
    const auto shown = [&] {
        std::vector<int> digits;
        for (int x : {704, 726, 754}) {
            int digit = -1;
            for (const SpriteSlot& s : g.m_layer1) {
                if (!s.used || s.texture != kMesChipSlot || s.xFrom != x || s.yFrom != 120)
                    continue;
                EXPECT_EQ(s.sourceFrom.top, 185);
                EXPECT_EQ(s.sourceFrom.right - s.sourceFrom.left, 22);
                EXPECT_EQ(s.sourceFrom.bottom, 208);
                digit = (s.sourceFrom.left - 442) / 22;
            }
            digits.push_back(digit);
        }
        return digits;
    };
    const struct {
        uint32_t left;
        std::vector<int> digits;
    } steps[] = {
        {719, {1, 1, 9}},  // the first tick drew 11.98 s
        {600, {1, 0, 0}}, {599, {-1, 9, 9}}, {61, {-1, 1, 0}}, {1, {-1, 0, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.left);
        while (end - g.m_frameCount > step.left) Tick();
        Tick();
        EXPECT_EQ(shown(), step.digits);
    }
    for (int i = 0; i < 4 && g.m_state.stage == kStageSelect; ++i) Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(shown(), (std::vector<int>{-1, -1, -1}));
}

// The countdown as drawn: the timer icon and the time left beside it.
TEST_F(ChoiceTest, TimedChoiceCountdownGolden) {
    std::vector<tools::DemoPicture> sheet;
    std::string error;
    ASSERT_TRUE(
        tools::MakeDemoPictures("picture chip.fpk MesChip.kg 1024 256\n"
                                "repeat 8 0 31 frame 945 0 28 31 2 #7E57C2\n"
                                "repeat 8 0 31 ctext 945 7 28 14 #7E57C2 \"{i}\"\n"
                                "repeat 10 22 0 fill 442 185 22 23 #F3E5F5\n"
                                "repeat 10 22 0 ctext 442 186 22 18 #4A148C \"{i}\"\n",
                                sheet, error))
        << error;
    ASSERT_EQ(sheet.size(), 1u);
    Archive("chip.fpk", {{"MesChip.kg", sheet[0].bytes}});
    CTessera& g = *m_game;
    ASSERT_TRUE(g.LoadChip("MesChip.kg", kMesChipSlot, nullptr));
    for (bool& on : g.m_displayFlags) on = true;  // as in play
    g.m_sysData.fastEffects = 1;
    Offer(2, 12);
    Open();
    while (g.m_choiceTimer[1] - g.m_frameCount > 444) Tick();
    Tick();  // 7.4 seconds left
    ExpectScreenGolden(g, "choice_countdown", {640, 100, 800, 160});
}

}  // namespace
