#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "screens/CGTable.h"
#include "screens/SpecialScene.h"

namespace {

// Three sections, the second locked by game flag 40. Section 0 has two pages: a partly seen
// run, a fully seen one, an unseen one, an empty place, then six single pictures and one more
// on page 2; sections 1 and 2 hold one picture each.
class CGModeTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        CTessera& g = *m_game;
        SST::Reset();
        SST::Parse("cgcharcount=3\ncgflagmask=-1,40,-1");
        CgNameMap names;
        for (int i = 0; i < 20; ++i)
            names[std::string("P").append(std::to_string(i))] = 100 + 10 * i;
        ResetCGTable();
        ParseCGTable(
            "p0,4\np1,2\np2,3\np3,-2\np4,1\np5,1\np6,1\np7,1\np8,1\np9,1\np10,1\n*\np11,1\n*\n"
            "p12,1\n*\n",
            names);
        for (int n : {100, 102, 110, 111, 140, 200, 220}) g.m_cgSeen[n] = 1;
        Archive("cg.fpk", {{"EV100.BMP", Png(1600, 900, 0xff336699)},
                           {"EV102.KG", Kg(200, 100, 0xffffffff)}});
        g.m_cgTable[100] = {"EV100.BMP", kTableStill, 0};
        g.m_cgTable[102] = {"EV102.KG", kTableKG, 0};
        g.m_state.stage = kStageTitle;
    }
    void TearDown() override {
        SST::Reset();
        ResetCGTable();
        StoryTest::TearDown();
    }
    void Open() {
        m_game->PushStage(kStageCGMode);
        ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    }
    // The first used sprite of a layer at that place.
    const SpriteSlot* At(int layer, int x, int y) {
        for (const SpriteSlot& s : layer == 0 ? m_game->m_layer0 : m_game->m_layer1)
            if (s.used && s.xFrom == x && s.yFrom == y) return &s;
        return nullptr;
    }
    // The section of the selected tab and the page of the counter.
    int Section() {
        for (int s = 0; s < 3; ++s)
            if (At(0, 28, 105 + 50 * s)) return s;
        return -1;
    }
    int Page() {
        const SpriteSlot* digit = At(1, 789, 654);
        return digit ? (digit->sourceFrom.left - 718) / 42 + 1 : -1;
    }
    int32_t Persistent(int n) { return m_game->m_persistentFlags[n].Get(); }
};

TEST_F(CGModeTest, APageShowsSeenThumbnailsTheirBarsAndTheOpenTabs) {
    CTessera& g = *m_game;
    g.PushStage(kStageCGMode);
    Tick();
    EXPECT_EQ(Step(kStageCGMode), 50);
    EXPECT_EQ(TopContext(), "CGMode");
    Tick();
    EXPECT_EQ(Step(kStageCGMode), 60);  // the portrait comes in on the first show
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 3));

    // No music tab without flag 16; no tab for the section shown or the locked one.
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 3, 23, 24, 27}));
    // 7 of 18 numbers seen: 38 percent, the hundreds left blank.
    EXPECT_EQ(At(0, 1083, 20), nullptr);
    ASSERT_NE(At(0, 1127, 20), nullptr);
    EXPECT_EQ(At(0, 1127, 20)->sourceFrom.left, 523 + 34 * 3);
    EXPECT_EQ(At(0, 1171, 20)->sourceFrom.left, 523 + 34 * 8);
    // Bars: half of the first run, all of the second; the unseen run has only its frame.
    const SpriteSlot* half = At(0, 459, 253);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->sourceFrom.right, 127);
    EXPECT_EQ(half->sourceFrom.top, 477);
    EXPECT_EQ(At(0, 728, 253)->sourceFrom.top, 485);
    EXPECT_NE(At(0, 994, 105), nullptr);
    EXPECT_EQ(At(0, 997, 108), nullptr);
    EXPECT_EQ(At(0, 456, 284), nullptr);  // the empty place
    EXPECT_EQ(Section(), 0);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(At(1, 875, 654)->sourceFrom.left, 718 + 42);  // two pages
    EXPECT_EQ(Persistent(17), 0);

    g.m_persistentFlags[16] = 1;
    g.PopStage();
    Step(kStageCGMode) = 0;
    Open();
    EXPECT_TRUE(HasButton(14));
}

TEST_F(CGModeTest, PageButtonsAndKeysCrossIntoTheOpenSections) {
    Open();
    ClickButton(20);
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 5));
    EXPECT_EQ(Section(), 0);
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 3, 24}));

    // Past the last page: section 1 is locked, so section 2.
    Press(kInputRight);
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    EXPECT_EQ(Section(), 2);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{16, 18, 13, 19, 20, 1, 23}));
    Press(kInputRight);  // round to the first section
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    EXPECT_EQ(Section(), 0);
    Press(kInputLeft);  // back round to the last page of section 2
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    EXPECT_EQ(Section(), 2);
    ClickButton(19);  // and to the last page of section 0
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    EXPECT_EQ(Section(), 0);
    EXPECT_EQ(Page(), 2);
    ClickButton(3);  // a tab
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
    EXPECT_EQ(Section(), 2);
}

// With no other section open, the page buttons go round the pages of the section shown, also
// when every section is locked, instead of looking for an open section for ever.
TEST_F(CGModeTest, WithoutAnotherOpenSectionThePagesGoRoundTheSectionShown) {
    for (const char* masks : {"-1,40,41", "39,40,41"}) {
        SCOPED_TRACE(masks);
        SST::Reset();
        SST::Parse((std::string("cgcharcount=3\ncgflagmask=") + masks).c_str());
        Open();
        EXPECT_EQ(Section(), 0);
        EXPECT_EQ(Page(), 1);
        ClickButton(19);  // the previous page, from the first
        ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
        EXPECT_EQ(Section(), 0);
        EXPECT_EQ(Page(), 2);
        Press(kInputRight);  // the next page, from the last
        ASSERT_TRUE(RunTo(kStageCGMode, 100, 10));
        EXPECT_EQ(Section(), 0);
        EXPECT_EQ(Page(), 1);
        ClickButton(16);  // back
        ASSERT_TRUE(RunTo(kStageTitle, -1, 10));
    }
}

TEST_F(CGModeTest, ViewingShowsTheSeenVariationsAndScrollsLargePictures) {
    CTessera& g = *m_game;
    Open();
    ClickButton(23);
    EXPECT_EQ(TopContext(), "DUMMY");
    EXPECT_EQ(Step(kStageCGMode), 400);
    Tick();
    EXPECT_EQ(Step(kStageCGMode), 450);
    const SpriteSlot* still = At(1, 0, 0);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->kind, kSpriteSurface);
    EXPECT_EQ(still->texture, 3);
    EXPECT_EQ(g.m_surfaces[3].m_width, 1600);
    EXPECT_EQ(g.m_cursorIndex, 2);

    // Near the right edge 2 pixels a tick, at it 8; never past the picture.
    struct {
        int x, y;
        RECT source;
    } const moves[] = {{1200, 360, {2, 0, 1282, 720}},
                       {1270, 360, {10, 0, 1290, 720}},
                       {640, 719, {10, 8, 1290, 728}},
                       {10, 60, {2, 6, 1282, 726}},
                       {0, 0, {0, 0, 1280, 720}}};
    for (const auto& m : moves) {
        g.m_mouseX = m.x;
        g.m_mouseY = m.y;
        Tick();
        const RECT& s = still->sourceFrom;
        EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<int>{m.source.left, m.source.top, m.source.right, m.source.bottom}))
            << m.x << "," << m.y;
    }
    g.m_mouseX = 640;
    g.m_mouseY = 360;
    for (int i = 0; i < 100; ++i) Tick();
    g.m_mouseY = 719;
    for (int i = 0; i < 100; ++i) Tick();
    EXPECT_EQ(still->sourceFrom.bottom, 900);

    // The next click passes the unseen 101 and shows the picture 102 centred on black.
    Click(640, 360);
    ASSERT_TRUE(RunTo(kStageCGMode, 450, 3));
    ASSERT_NE(At(1, 540, 310), nullptr);
    EXPECT_EQ(At(1, 540, 310)->texture, 15);
    EXPECT_EQ(g.m_cgSeen[101].Get(), 0);
    EXPECT_EQ(g.m_run.noCgSeenMark, 1);

    // After the last seen variation the page comes back.
    Click(640, 360);
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 4));
    EXPECT_EQ(TopContext(), "CGMode");
    EXPECT_EQ(g.m_run.noCgSeenMark, 0);
    EXPECT_EQ(g.m_cursorIndex, 0);
    EXPECT_EQ(At(1, 540, 310), nullptr);
    EXPECT_EQ(g.m_textures[15].m_width, 0);

    // The right button ends viewing at once.
    ClickButton(24);
    ASSERT_TRUE(RunTo(kStageCGMode, 450, 3));
    Press(kInputRightButton);
    ASSERT_TRUE(RunTo(kStageCGMode, 100, 3));
    EXPECT_EQ(TopContext(), "CGMode");
}

TEST_F(CGModeTest, EverythingSeenOpensTheFlagsAndLeavingGoesWhereAsked) {
    CTessera& g = *m_game;
    for (int n = 100; n < 300; ++n) g.m_cgSeen[n] = 1;
    g.m_persistentFlags[17] = 2;  // the reminiscence was seen in full before
    g.m_persistentFlags[16] = 1;
    Open();
    EXPECT_EQ(At(0, 1083, 20)->sourceFrom.left, 523 + 34);
    EXPECT_EQ(Persistent(17), 3);
    EXPECT_EQ(g.m_state.flags[17], 3);
    EXPECT_EQ(Persistent(18), 1);
    EXPECT_EQ(Persistent(15), 1);

    const struct {
        uint32_t key;
        int button;
        int32_t stage;
    } leaves[] = {{kInputMessageHide, 0, kStageReminiscence},
                  {0, 13, kStageReminiscence},
                  {kInputCancel | kInputMessageHide, 0, kStageReminiscence},  // hide key wins
                  {0, 14, kStageSong},
                  {kInputCancel, 0, kStageTitle},
                  {0, 16, kStageTitle}};
    for (const auto& l : leaves) {
        SCOPED_TRACE(l.stage);
        g.m_state.stage = kStageTitle;
        g.m_state.stageStack.clear();
        Open();
        if (l.key)
            Press(l.key);
        else
            ClickButton(l.button);
        ASSERT_TRUE(RunTo(l.stage, -1, 3));
        EXPECT_EQ(Step(kStageCGMode), 0);
        EXPECT_EQ(g.m_state.stageStack,
                  l.stage == kStageTitle ? std::vector<int32_t>{} : std::vector<int32_t>{3});
        EXPECT_EQ(TopContext(), "ROOT CONTEXT");
        EXPECT_EQ(g.m_textures[8].m_width, 0);
    }
}

}  // namespace
