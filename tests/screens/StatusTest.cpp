#include <gtest/gtest.h>

#include "ScreenGolden.h"
#include "StoryFixture.h"
#include "script/SysFlag.h"
#include "support/D3D9TestDevice.h"
#include "tools/lib/DemoPictures.h"

namespace {

constexpr int kTabX[11] = {301, 347, 395, 449, 496, 535, 575, 615, 655, 695, 742};

// The hit map: the back button, and each tab from its own left edge to the next tab's.
std::vector<uint8_t> StatusHitMap() {
    const uint32_t w = 1280, h = 720;
    std::vector<uint8_t> bytes(8 + w * h, 0);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(w >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(h >> (8 * i));
    }
    auto fill = [&](int left, int top, int right, int bottom, uint8_t id) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) bytes[8 + y * w + x] = id;
    };
    fill(1206, 656, 1253, 704, 1);
    for (int c = 0; c < 11; ++c)
        fill(kTabX[c], 53, c < 10 ? kTabX[c + 1] : kTabX[c] + 58, 80, static_cast<uint8_t>(c + 2));
    return bytes;
}

class StatusTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        WriteChips(Kg(64, 64, 0xffffffff));
        Archive("data.fpk", {{"status.hmp", StatusHitMap()}});
        m_game->ResetGameState();
        m_game->SetStage(kStageAdv);
    }
    // The screen's pictures, with this first sheet.
    void WriteChips(const std::vector<uint8_t>& firstSheet) {
        Archive("chip.fpk", {{"stchip.kg", firstSheet},
                             {"stchip2.kg", Kg(64, 64, 0xffffffff)},
                             {"stchip3.kg", Kg(32, 32, 0xffffffff)},
                             {"stchip4.kg", Kg(32, 32, 0xffffffff)},
                             {"status_m.bmp", Png(40, 20, 0xff204060)},
                             {"status_f.bmp", Png(48, 20, 0xff204060)},
                             {"status2_m.bmp", Png(56, 20, 0xff204060)},
                             {"status2_f.bmp", Png(64, 20, 0xff204060)}});
    }
    void Open() {
        m_game->PushStage(kStageStatus);
        Tick();
        Tick();
        ASSERT_EQ(Step(kStageStatus), 100);
    }
    // The used layer-0 sprite whose top-left corner is at (x, y); null when none.
    const SpriteSlot* SpriteAt(int x, int y) {
        for (const SpriteSlot& s : m_game->m_layer0)
            if (s.used && s.xFrom == x && s.yFrom == y) return &s;
        return nullptr;
    }
    int UsedSprites() {
        int used = 0;
        for (const SpriteSlot& s : m_game->m_layer0) used += s.used ? 1 : 0;
        return used;
    }
    // Picks a tab through the hit map.
    void ChooseTab(int c) { Click(kTabX[c] + 4, 60); }
    int32_t& Flag(int n) { return m_game->m_state.flags[n]; }
};

TEST_F(StatusTest, OpensOnTheFirstCharacterWithEveryOtherTab) {
    CTessera& g = *m_game;
    Open();
    EXPECT_EQ(TopContext(), "STATUS");
    EXPECT_TRUE(g.m_buttons.Top().usesHitMap);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(g.m_renderSuspended);
    EXPECT_EQ(g.m_surfaces[0].m_width, 40);  // "status_m.bmp"
    // The selected tab, ten profile lines, four rows of marks and the portrait.
    const SpriteSlot* tab = SpriteAt(301, 53);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->sourceFrom.left, 0);
    EXPECT_EQ(tab->sourceFrom.top, 81);
    EXPECT_EQ(UsedSprites(), 1 + 1 + 10 + 20);

    // The portrait zooms from four times its size around its centre while it fades in.
    const SpriteSlot* portrait = SpriteAt(117 + 63, 86 + 257);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->texture, 15);
    EXPECT_EQ(portrait->animFlags, 0x2Cu);
    EXPECT_EQ(portrait->pivotXFrom, 63);
    EXPECT_EQ(portrait->pivotYFrom, 257);
    EXPECT_EQ(portrait->widthFrom, 4 * 126);
    EXPECT_EQ(portrait->widthTo, 126);
    EXPECT_EQ(portrait->heightTo, 514);
    EXPECT_EQ(portrait->alphaFrom, 0);
    EXPECT_EQ(portrait->alphaTo, 255);
    EXPECT_EQ(portrait->endFrame - portrait->startFrame, 30u);
}

TEST_F(StatusTest, RatingsAndProfileLinesFollowTheFlags) {
    Flag(105) = 3;  // character 0, rating row 0
    Flag(106) = 0;
    Flag(107) = 6;
    Flag(110) = 2;  // character 1, line 5: row 2 shows picture 0
    Flag(111) = 9;  // line 6: no such row, the record's picture stays
    Flag(112) = 1;  // line 7: row 1
    Flag(115) = 5;  // character 1, rating row 0
    Open();
    auto markTop = [&](int row, int j) {
        const SpriteSlot* s = SpriteAt(504 + 61 * j, 396 + 30 * row);
        return s ? static_cast<int>(s->sourceFrom.top) : -1;
    };
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(markTop(0, j), j == 2 ? 80 : 54) << j;
        EXPECT_EQ(markTop(1, j), 54) << j;
        EXPECT_EQ(markTop(2, j), 54) << j;
        EXPECT_EQ(markTop(4, j), -1) << j;  // character 0 has four rows
    }
    // Character 0 ignores its profile flags.
    Flag(100) = 1;
    ChooseTab(1);
    Tick();
    EXPECT_EQ(m_game->m_surfaces[0].m_width, 48);  // "status_f.bmp"
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(UsedSprites(), 1 + 1 + 10 + 25);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(markTop(0, j), j == 4 ? 80 : 54) << j;
    auto lineSource = [&](int line) {
        const SpriteSlot* s = SpriteAt(500, 93 + 30 * line);
        return s ? s->sourceFrom : RECT{-1, -1, -1, -1};
    };
    EXPECT_EQ(lineSource(5).left, 945);  // the blank entry 0 of lines 5-9
    EXPECT_EQ(lineSource(5).top, 54);
    EXPECT_EQ(lineSource(1).left, 843);  // line 1, entry 1
    // Line 6 keeps the record's picture 3; line 7 shows row 1's picture 0 (blank) and line 8
    // the record's 3.
    EXPECT_EQ(lineSource(6).left, 3 * 108);
    EXPECT_EQ(lineSource(6).top, 110 + 6 * 70);
    EXPECT_EQ(lineSource(7).left, 945);
    EXPECT_EQ(lineSource(8).left, 3 * 108);
}

TEST_F(StatusTest, TabsRebuildThePageAndAnyPageClosesWithARightClick) {
    CTessera& g = *m_game;
    g.m_state.flags[SysFlag::StatusVariant] = 1;
    Open();
    EXPECT_EQ(g.m_surfaces[0].m_width, 56);  // "status2_m.bmp"
    ChooseTab(8);
    Tick();
    EXPECT_EQ(g.m_surfaces[0].m_width, 56);  // character 8 takes the first background too
    EXPECT_EQ(UsedSprites(), 1 + 1 + 10 + 20);
    const SpriteSlot* portrait = SpriteAt(110 + 74, 84 + 258);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->texture, 8);
    // Back to character 0: its page and portrait zoom again.
    ChooseTab(0);
    Tick();
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    portrait = SpriteAt(117 + 63, 86 + 257);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->startFrame, g.m_frameCount - 1);
    // Clicking the selected tab's place does nothing.
    ChooseTab(0);
    EXPECT_EQ(Step(kStageStatus), 100);

    ChooseTab(4);
    Tick();
    Press(kInputRightButton);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(Step(kStageStatus), 0);
    EXPECT_EQ(UsedSprites(), 0);
    EXPECT_NE(TopContext(), "STATUS");
    EXPECT_TRUE(g.m_textures[8].m_tiles.empty());
    EXPECT_TRUE(g.m_textures[15].m_tiles.empty());
    EXPECT_TRUE(g.m_renderSuspended);
}

// Whichever tab is chosen, its selected picture shows from the tab's left end to the next tab's
// (the last one 58 wide): the buttons of the tabs beside it leave it whole.
TEST_F(StatusTest, TheChosenTabShowsWholeBesideTheOtherTabs) {
    // Tab looks white, hover looks grey, selected pictures red, in the sheet's 58-pixel cells.
    std::vector<tools::DemoPicture> sheet;
    std::string error;
    ASSERT_TRUE(
        tools::MakeDemoPictures("picture chip.fpk stchip.kg 640 108\n"
                                "fill 0 0 640 27 #FFFFFF\n"
                                "fill 0 27 640 27 #808080\n"
                                "fill 0 81 640 27 #FF0000\n",
                                sheet, error))
        << error;
    WriteChips(sheet[0].bytes);
    Open();
    for (int c = 0; c < 11; ++c) {
        SCOPED_TRACE(testing::Message() << "tab " << c);
        if (c > 0) {
            ChooseTab(c);
            Tick();
        }
        for (int i = 0; i < 30; ++i) Tick();  // the portrait has zoomed onto its place
        ASSERT_EQ(Step(kStageStatus), 100);
        const graphics_test::Frame f = DrawScreen(*m_game);
        ASSERT_EQ(f.width, 1280);
        const int right = c < 10 ? kTabX[c + 1] : kTabX[c] + 58;
        int unlit = 0, first = -1;
        for (int y = 53; y < 80; ++y)
            for (int x = kTabX[c]; x < right; ++x)
                if ((f.At(x, y) & 0xFFFFFF) != 0xFF0000) {
                    ++unlit;
                    if (first == -1) first = x;
                }
        EXPECT_EQ(unlit, 0) << "not the selected picture from x " << first << " of " << kTabX[c]
                            << " to " << right;
        // The tabs beside it show their own looks.
        if (c > 0) {
            EXPECT_EQ(f.At(kTabX[c] - 1, 60) & 0xFFFFFF, 0xFFFFFFu);
        }
        if (c < 10) {
            EXPECT_EQ(f.At(right, 60) & 0xFFFFFF, 0xFFFFFFu);
        }
    }
}

TEST_F(StatusTest, BackButtonAndCancelKeyClose) {
    CTessera& g = *m_game;
    for (bool button : {true, false}) {
        Open();
        if (button) {
            Click(1210, 660);
            Tick();
        } else {
            Press(kInputCancel);
        }
        EXPECT_EQ(g.m_state.stage, kStageAdv) << button;
        EXPECT_FALSE(g.m_buttons.IsEnabled());
    }
}

// The status button of the message bar opens the screen from play, which resumes after it.
TEST_F(StatusTest, OpensFromTheMessageBarAndPlayResumes) {
    CTessera& g = *m_game;
    Play(
        u8R"(
act A
scene 0 0
  SC_MESSAGE speaker=0
  > 一
)",
        0, 0, 0);
    ASSERT_TRUE(NextPage());
    g.SetExtraMessageButton(true);
    ClickButton(10);
    EXPECT_EQ(g.m_state.stage, kStageStatus);
    Tick();
    Tick();
    Press(kInputRightButton);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(TopContext(), "Message");
    EXPECT_FALSE(g.m_renderSuspended);
}

}  // namespace
