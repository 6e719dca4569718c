/*
 * Tests the yes/no query stage opened over a stage that only waits. OpenQuery sets the answer to
 * -1, and three ticks bring the query to step 500 with yes (1), no (2) and, for some kinds, a
 * check box (3). Closing it stores 1 or 0 and restores the opener's stage, step, button context
 * and cursor. The check box flips the noConfirm switch of its kind, and without the chip pictures
 * the question falls back to a message box. The exit stage asks through the same query.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"

namespace {

constexpr int kOpener = kStageStatus;  // a stage without a handler here: it only waits

class QueryTest : public ScreenTest {
protected:
    // The opener's step 250, its OPENER context and cursor 2 are the values ExpectClosedWith
    // checks were left as they were.
    void Open(int question, int kind) {
        CTessera& g = *m_game;
        g.m_state.stage = kOpener;
        g.m_state.step[kOpener] = 250;
        g.m_buttons.Push("OPENER");
        g.m_cursorIndex = 2;
        g.m_effect.active = true;  // a running screen effect ends when the query opens
        g.OpenQuery(question, kind);
        EXPECT_EQ(g_queryAnswer, -1);
        Tick();
        EXPECT_FALSE(g.m_effect.active);
        Tick();
        Tick();
    }
    // Ticks until the query has popped; the opener's step is untouched.
    void ExpectClosedWith(int answer) {
        // One tick lets the answered query pop back to the opener.
        Tick();
        CTessera& g = *m_game;
        EXPECT_EQ(g.m_state.stage, kOpener);
        EXPECT_EQ(g.m_state.step[kOpener], 250);
        EXPECT_EQ(Step(kStageQuery), 0);
        EXPECT_EQ(g_queryAnswer, answer);
        EXPECT_EQ(TopContext(), "OPENER");
        EXPECT_EQ(g.m_cursorIndex, 2);
        EXPECT_TRUE(g.m_state.stageStack.empty());
        EXPECT_FALSE(g.m_renderSuspended);
    }
};

TEST_F(QueryTest, AnswersByButtonRightButtonAndCancel) {
    WriteChips();
    struct Case {
        const char* what;
        uint32_t key;
        int button;
        int answer;
    };
    const Case cases[] = {{"yes", 0, 1, 1},
                          {"no", 0, 2, 0},
                          {"right button", kInputRightButton, 0, 0},
                          {"cancel", kInputCancel, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(2, 1);
        ASSERT_EQ(Step(kStageQuery), 500);
        EXPECT_EQ(TopContext(), "Query");
        EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(m_game->m_cursorIndex, 0);
        if (c.button)
            ClickButton(c.button);
        else
            Press(c.key);
        ExpectClosedWith(c.answer);
        // Drops the OPENER context pushed by Open, so each round starts with exactly one.
        m_game->m_buttons.Pop();
    }
    // Neither ok nor up and down answer.
    Open(2, 1);
    // The ok key and every direction together still leave the question open at step 500.
    Press(kInputOk | kInputUp | kInputDown | kInputLeft | kInputRight);
    EXPECT_EQ(Step(kStageQuery), 500);
    EXPECT_EQ(g_queryAnswer, -1);
}

TEST_F(QueryTest, CheckBoxFlipsItsSwitchAtOnce) {
    WriteChips();
    Open(5, 11);
    ClickButton(3);
    EXPECT_EQ(m_game->m_sysData.noConfirm[11], 1);
    EXPECT_EQ(m_game->m_buttons.Find(3)->source[0].left, 172);  // ticked look
    ClickButton(3);
    EXPECT_EQ(m_game->m_sysData.noConfirm[11], 0);
    ClickButton(3);
    ClickButton(2);
    ExpectClosedWith(0);
    EXPECT_EQ(m_game->m_sysData.noConfirm[11], 1);  // kept after a no
}

TEST_F(QueryTest, NoCheckBoxForKindZeroASetSwitchOrABadKind) {
    WriteChips();
    m_game->m_sysData.noConfirm[6] = 1;
    // Kind 6 shows no box because its switch is already set; 15 and -1 show none either.
    for (int kind : {0, 6, 15, -1}) {
        SCOPED_TRACE(kind);
        Open(0, kind);
        EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2}));
        ClickButton(1);
        ExpectClosedWith(1);
        m_game->m_buttons.Pop();
    }
}

TEST_F(QueryTest, MissingPicturesFallBackToTheMessageBox) {
    // WriteChips is not called, so the pictures are missing; OK answers 1 and Cancel answers 0.
    for (int answer : {platform::IDOK, platform::IDCANCEL}) {
        m_messageBoxAnswer = answer;
        m_messageBoxes.clear();
        Open(9, 3);  // a question outside the table is asked all the same
        EXPECT_EQ(m_messageBoxes, Strings("確認|よろしいですか？"_sj));
        ExpectClosedWith(answer == platform::IDOK ? 1 : 0);
        m_game->m_buttons.Pop();
    }
}

}  // namespace

TEST_F(QueryTest, TheExitAsksFirstAndANoGoesBackToTheScreenLeft) {
    WriteChips();
    CTessera& g = *m_game;
    g_quitRequested = false;
    g.m_state.stage = kOpener;
    g.m_state.step[kOpener] = 250;
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer == 1 ? "yes" : "no");
        // The exit stage asks through the query. A no (button 2) must return to the opener with
        // the exit stage reset to its asking step.
        g.RequestQuit(false);
        Tick();
        EXPECT_EQ(g.m_state.stage, kStageQuery);
        EXPECT_EQ(Step(kStageExit), kExitStepAnswer);
        Tick();
        Tick();
        Tick();
        ASSERT_EQ(Step(kStageQuery), 500);
        EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3}));
        ClickButton(answer);
        Tick();  // the query pops
        Tick();  // the exit stage reads the answer
        if (answer == 2) {
            EXPECT_EQ(g.m_state.stage, kOpener);
            EXPECT_EQ(Step(kOpener), 250);
            EXPECT_EQ(Step(kStageExit), kExitStepAsk);
            EXPECT_FALSE(g_quitRequested);
            EXPECT_TRUE(g.m_state.stageStack.empty());
        } else {
            EXPECT_EQ(g.m_state.stage, kStageExit);
            EXPECT_EQ(Step(kStageExit), kExitStepFarewell);
            EXPECT_TRUE(g_quitRequested);
        }
    }
    // The quit request is a global, so it is cleared to keep later tests from starting with it.
    g_quitRequested = false;
}
