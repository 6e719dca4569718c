/*
 * Tests the standing-character slots of CTessera: how SetKG picks a slot and keeps the six-entry
 * drawing order, how ClearKG frees one, how long a move lasts, how a scripted move holds the
 * script until its end frame, how timed motions clear their slot, and how backlog pages and saved
 * games carry the slots. Each test starts from SetUp, which registers the pictures and empties
 * every slot. GameTick advances one frame the way the game does, with the stage handler first and
 * the timed standing changes after it.
 */
#include <algorithm>
#include <iterator>

#include "AdvFixture.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

class StandingTest : public AdvFixture {
protected:
    void SetUp() override {
        AdvFixture::SetUp();
        // Pictures 5 to 11 are KG characters, 12 is an emotion KG and 20 is a still. Slots and
        // game state are cleared after the table is filled, so each test starts with an all -1
        // drawing order.
        for (int n : {5, 6, 7, 8, 9, 10, 11}) m_game->m_cgTable[n] = {"chara.kg", kTableKG, 0};
        m_game->m_cgTable[12] = {"emt.kg", kTableEmtKG, 0};
        m_game->m_cgTable[20] = {"bg.png", kTableStill, 0};
        m_game->ClearAllStanding();
        m_game->ResetGameState();
    }
    // A tick of the game: the stage handler, then the timed standing changes.
    void GameTick() {
        Tick();
        m_game->UpdateStandingCharacters();
    }
    // drawOrder is copied into a vector so that a whole order can be compared against a literal in
    // one EXPECT_EQ; unused entries hold -1.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> order(std::begin(m_game->m_state.display.drawOrder),
                                   std::end(m_game->m_state.display.drawOrder));
        return order;
    }
    const StandingImageSlot& Slot(int i) const { return m_game->m_standing[i]; }
};

TEST_F(StandingTest, SetKGTakesTheKeysSlotOrTheFirstFreeOneAndKeepsTheDrawingOrder) {
    CTessera& g = *m_game;
    ASSERT_TRUE(g.SetKG(5, 1, 0));
    // Flags 3 turn on both shake and aura (aura period 60) and are kept in kgFlags; the save test
    // shows that 1 alone gives shake and 2 alone gives aura.
    ASSERT_TRUE(g.SetKG(6, 0, 3));
    ASSERT_TRUE(g.SetKG(7, 2, 0));
    // Each new key takes the lowest free slot, here 0, 1 and 2, and is appended to the drawing
    // order.
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1, 2, -1, -1, -1}));
    EXPECT_TRUE(Slot(1).shake);
    EXPECT_TRUE(Slot(1).aura);
    EXPECT_EQ(Slot(1).auraPeriod, 60);
    EXPECT_EQ(g.m_state.display.kgFlags[1], 3);

    // The key already standing: its picture is replaced and it is drawn last.
    g.m_standing[0].decoration.id = 4;
    // Key 1 already stands in slot 0, so that slot is reused rather than a new one taken: its
    // decoration is reset to -1 and it moves from the front of the order to the end.
    ASSERT_TRUE(g.SetKG(8, 1, 0));
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 0, -1, -1, -1}));
    EXPECT_EQ(g.m_state.display.kgNo[0], 8);
    EXPECT_EQ(Slot(0).kgNo, 8);
    EXPECT_EQ(Slot(0).decoration.id, -1);
    EXPECT_EQ(Slot(0).cgKind, kTableKG);

    // A cleared slot is taken again first, and the order closes up.
    g.ClearKG(1);
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 0, -1, -1, -1, -1}));
    EXPECT_EQ(g.m_state.display.kgNo[1], -1);
    EXPECT_EQ(g.m_state.display.charaId[1], -1);
    EXPECT_FALSE(Slot(1).used);
    // Key 5 lands in the freed slot 1, and its kind comes from table entry 12.
    ASSERT_TRUE(g.SetKG(12, 5, 0));
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 0, 1, -1, -1, -1}));
    EXPECT_EQ(Slot(1).cgKind, kTableEmtKG);
    // 6 and -1 are outside the slot range 0..5, so neither call changes anything.
    g.ClearKG(6);
    g.ClearKG(-1);
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 0, 1, -1, -1, -1}));

    // Keys 6, 7 and 8 fill slots 3, 4 and 5, leaving no free slot.
    for (int key = 6; key < 9; ++key) ASSERT_TRUE(g.SetKG(9, key, 0));
    EXPECT_TRUE(m_boxes.empty());
    // A seventh character: the box, and nothing changes.
    const std::vector<int32_t> full = Order();
    EXPECT_FALSE(g.SetKG(10, 9, 0));
    EXPECT_EQ(LastBox(),
              "SetKG Error\n指定位置にKGが見つからないか、KGがいっぱいです\nKGNo: 10\nPos: 9"_sj);
    EXPECT_EQ(Order(), full);
    // The refused key was never placed, so looking it up finds no slot.
    EXPECT_EQ(g.FindStandingSlot(9), -1);
}

struct MoveLength {
    int32_t flag44;
    uint8_t fastEffects;
    uint8_t skipping;
    int expected;
};

// The move length in frames comes from flag CharaMoveMs. A value of 0 gives the default 30;
// otherwise the milliseconds are converted at 60 frames a second, so 1000 gives 60 and 1 still
// gives 1. Fast effects, or skipping with fastEffectsInSkip on, shorten the default to 7.
TEST_F(StandingTest, MoveLengthFollowsFlag44AndShortenedEffects) {
    CTessera& g = *m_game;
    const MoveLength cases[] = {
        {0, 0, 0, 30}, {500, 0, 0, 30}, {1000, 0, 0, 60}, {1, 0, 0, 1},
        {0, 1, 0, 7},  {0, 0, 1, 7},    {8, 1, 0, 1},
    };
    for (const MoveLength& c : cases) {
        g.SPTSetFlagValue(SysFlag::CharaMoveMs, c.flag44);
        g.m_sysData.fastEffects = c.fastEffects;
        g.m_sysData.fastEffectsInSkip = 1;
        g.m_run.skipMode = c.skipping;
        EXPECT_EQ(g.GetCharaMoveFrames(), c.expected) << c.flag44;
        // Reading the length consumes the flag, which reads back 0 after every case.
        EXPECT_EQ(g.SPTGetFlagValue(SysFlag::CharaMoveMs), 0);
    }
    // While skipping with fastEffectsInSkip off, nothing is shortened: 30 stays 30.
    g.m_run.skipMode = 1;
    g.m_sysData.fastEffects = 0;
    g.m_sysData.fastEffectsInSkip = 0;
    EXPECT_EQ(g.SkipScaledFrames(30), 30);
}

// Through the script: a character is put up, moves while the wait holds the pass, and the
// timed change finishes the move on the tick its end frame is reached.
TEST_F(StandingTest, ScriptMoveIsWaitedForAndFinishedTickByTick) {
    // Picture 5 stands at key 1 (slot 0) and picture 6 at key 0 (slot 1). The move takes key 1 to
    // key 2 with picture 7, and flag 300 marks that the script got past SC_CHARAWAIT.
    Start(
        "act A\nscene 1 0\n"
        "  SC_CG 5 pos=1\n  SC_CG 6 pos=0\n  SC_SETFLAG 43 a=1\n"
        "  SC_CHARAMOVE 7 a=2 pos=1\n  SC_CHARAWAIT\n  SC_SETFLAG 300 a=1\n"
        "  SC_CGOFF 6\n  SC_CGOFF 11 pos=2\n  SC_WAIT 0\n");
    CTessera& g = *m_game;
    while (!Slot(0).used && g.m_frameCount < 100) GameTick();
    ASSERT_TRUE(Slot(0).used);
    const uint32_t start = g.m_frameCount;
    // The move starts on the frame the command ran and lasts the default 30 frames. The display
    // already shows the new picture and key, while the slot keeps its old key and the new picture
    // waits in pendingKg.
    EXPECT_EQ(Slot(0).moveStart, start);
    EXPECT_EQ(Slot(0).moveEnd, start + 30);
    EXPECT_EQ(Slot(0).targetKey, 2);
    EXPECT_EQ(Slot(0).pendingKg, 7);
    EXPECT_EQ(Slot(0).positionKey, 1);
    EXPECT_EQ(Slot(0).moveCurve, 1);
    EXPECT_EQ(g.m_state.display.kgNo[0], 7);
    EXPECT_EQ(g.m_state.display.charaId[0], 2);
    EXPECT_EQ(Step(), kAdvStepWaitChara);

    // Up to frame start + 29 the wait step holds the script, so flag 300 is still 0.
    while (g.m_frameCount < start + 29) {
        GameTick();
        EXPECT_EQ(Flag(300), 0);
        EXPECT_TRUE(g.IsStandingMoving());
    }
    GameTick();  // frame start + 30: the move ends
    EXPECT_FALSE(g.IsStandingMoving());
    EXPECT_EQ(Slot(0).kgNo, 7);
    EXPECT_EQ(Slot(0).positionKey, 2);
    EXPECT_EQ(Slot(0).pendingKg, -1);
    ASSERT_TRUE(RunTo(kAdvStepInput, 10));
    EXPECT_EQ(Flag(300), 1);
    // SC_CGOFF by the picture shown, then by the key.
    EXPECT_FALSE(Slot(1).used);
    EXPECT_FALSE(Slot(0).used);
    EXPECT_EQ(Order(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

TEST_F(StandingTest, SupersededMoveJumpsToItsTargetAndMissingCharacterIsReported) {
    CTessera& g = *m_game;
    g.m_frameCount = 100;
    // At frame 100, a move from key 1 to key 2 that keeps the current picture (kg -1) starts.
    ASSERT_TRUE(g.SetKG(5, 1, 0));
    ASSERT_TRUE(g.MoveStanding(1, 2, -1));
    EXPECT_EQ(Slot(0).pendingKg, -1);
    g.m_frameCount = 110;
    // The character is still found at its old key until the move ends.
    ASSERT_TRUE(g.MoveStanding(1, 0, 5));
    EXPECT_EQ(Slot(0).positionKey, 2);
    EXPECT_EQ(Slot(0).targetKey, 0);
    EXPECT_EQ(Slot(0).pendingKg, -1);  // the picture it already shows
    EXPECT_EQ(Slot(0).moveEnd, 140u);

    // No character stands at key 7, so the move is refused with a message box.
    EXPECT_FALSE(g.MoveStanding(7, 0, -1));
    EXPECT_EQ(LastBox(), "指定位置には立ちキャラがありません"_sj);
}

TEST_F(StandingTest, FallAndFadeOutClearTheSlotWhenTheyEnd) {
    CTessera& g = *m_game;
    ASSERT_TRUE(g.SetKG(5, 0, 0));
    ASSERT_TRUE(g.SetKG(6, 1, 0));
    ASSERT_TRUE(g.SetKG(7, 2, 0));
    // Slot 0 falls and slot 1 fades out, both from now until 60 frames on; slot 2 dips for 30
    // frames.
    for (int i = 0; i < 2; ++i) {
        g.m_standing[i].motion = i == 0 ? kMotionFall : kMotionFadeOut;
        g.m_standing[i].moveStart = g.m_frameCount;
        g.m_standing[i].moveEnd = g.m_frameCount + 60;
    }
    g.m_standing[2].motion = kMotionDip;
    g.m_standing[2].moveEnd = g.m_frameCount + 30;
    // After 59 ticks both long motions are still running, while the dip has ended and returned to
    // kMotionNone without freeing its slot.
    for (int t = 0; t < 59; ++t) GameTick();
    EXPECT_TRUE(Slot(0).used);
    EXPECT_TRUE(Slot(1).used);
    EXPECT_EQ(Slot(2).motion, kMotionNone);
    // The 60th tick reaches the end frame: both slots are freed and the order closes up to slot 2
    // alone.
    GameTick();
    EXPECT_FALSE(Slot(0).used);
    EXPECT_FALSE(Slot(1).used);
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, -1, -1, -1, -1, -1}));
}

TEST_F(StandingTest, BacklogPageKeepsCopiesOfTheSlots) {
    Start("act A\nscene 1 0\n  SC_CG 5 pos=1\n  SC_CG 6 pos=2\n  SC_MESSAGE a=0 b=1\n");
    // Turning the page stores one backlog entry holding copies of the slots and of the drawing
    // order.
    ASSERT_TRUE(NextPage());
    ASSERT_EQ(m_game->m_backlog.entries.size(), 1u);
    const BacklogEntry& entry = m_game->m_backlog.entries.back();
    EXPECT_TRUE(entry.standing[0].used);
    EXPECT_EQ(entry.standing[1].kgNo, 6);
    EXPECT_EQ(entry.standing[1].positionKey, 2);
    EXPECT_EQ(entry.scene.display.drawOrder[1], 1);
}

// A saved game brings its characters back in their drawing order, each with its decoration,
// though a character saved from a later slot may come back in an earlier one.
TEST_F(StandingTest, SaveAndLoadRestoreTheSlots) {
    Start("act A\nscene 1 0\n  SC_WAIT 0\n");
    CTessera& g = *m_game;
    // This gives slot 0 key 1, slot 1 key 0 with aura, and slot 2 key 2 with shake. Clearing slot
    // 0 and placing key 11 there leaves the order 1, 2, 0.
    ASSERT_TRUE(g.SetKG(5, 1, 0));
    ASSERT_TRUE(g.SetKG(6, 0, 2));
    ASSERT_TRUE(g.SetKG(7, 2, 1));
    g.ClearKG(0);
    ASSERT_TRUE(g.SetKG(8, 11, 0));  // slot 0, drawn last
    // Only slot 2 (picture 7) gets a decoration, and after loading it belongs to slot 1.
    g.m_standing[2].decoration = {3, 10, -20, 0.5f, 90, kAnchorTopCentre};
    ASSERT_TRUE(g.SaveGame(4, "standing", nullptr));

    // Starting a session empties every slot, so the load below has to rebuild them.
    g.BeginPlaySession();
    EXPECT_EQ(Order(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    ASSERT_TRUE(g.LoadGame(4, nullptr));
    // Drawing order 1, 2, 0 comes back into the free slots 0, 1, 2.
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1, 2, -1, -1, -1}));
    const int32_t kgs[] = {6, 7, 8};
    const int32_t keys[] = {0, 2, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Slot(i).kgNo, kgs[i]);
        EXPECT_EQ(Slot(i).positionKey, keys[i]);
        EXPECT_EQ(g.m_state.display.charaId[i], keys[i]);
    }
    EXPECT_TRUE(Slot(0).aura);
    EXPECT_TRUE(Slot(1).shake);
    const DecorationPlacement& d = Slot(1).decoration;
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(d.offsetX, 10);
    EXPECT_EQ(d.offsetY, -20);
    EXPECT_EQ(d.scale, 0.5f);
    EXPECT_EQ(d.angle, 90);
    EXPECT_EQ(d.anchor, kAnchorTopCentre);
    EXPECT_EQ(Slot(0).decoration.id, -1);
    EXPECT_EQ(Slot(2).decoration.id, -1);
}

}  // namespace
