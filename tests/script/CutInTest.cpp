// The cut-in: its sprites follow the keyframe tables frame by frame on the software device, with
// the banner sheet and the character pictures in a small cutin.fpk; script function 55 makes
// the ADV stage wait until it is over.
#include <filesystem>
#include <vector>

#include "AdvFixture.h"
#include "FrameTestSupport.h"
#include "script/CutIn.h"

namespace {

using frame_test::FrameTest;

std::vector<uint32_t> Solid(int w, int h, uint32_t argb) {
    return std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
}

int UsedSprites(CTessera& g, int layer) {
    int used = 0;
    for (int i = 0; i < kSpriteSlotCount; ++i) used += g.GetSprite(layer, i)->used;
    return used;
}

class CutInTest : public FrameTest {
protected:
    CutInTest() {
        // Banner 1 in the upper half of the sheet, banner 2 in the lower half.
        std::vector<uint32_t> banners = Solid(1018, 612, 0xC0E04060u);
        std::fill(banners.begin() + 1018 * 306, banners.end(), 0xC04060E0u);
        auto kg = [](const std::vector<uint32_t>& argb, int w, int h) {
            return graphics_test::EncodeKgPicture(argb, w, h);
        };
        graphics_test::WriteArchive(m_dir, "cutin.fpk",
                                    {{"cutinbase.kg", kg(banners, 1018, 612)},
                                     {"CUTIN0001.KG", kg(Solid(200, 300, 0xFFF0D020u), 200, 300)},
                                     {"CUTIN0002.KG", kg(Solid(160, 240, 0xFF20C0A0u), 160, 240)}});
        // The game reads "cutin.fpk" from its current folder, the install folder.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        Game().m_frameCount = 500;
    }
    ~CutInTest() override {
        Game().EndCutIn();
        std::filesystem::current_path(m_oldCwd);
    }

    // The frames since the start, each one updated as the ADV stage does.
    bool TickTo(uint32_t t) {
        CTessera& g = Game();
        bool over = g.UpdateCutIn();
        while (g.m_frameCount - m_game->m_cutIn.startFrame < t) {
            ++g.m_frameCount;
            over = g.UpdateCutIn();
        }
        return over;
    }
    SpriteSlot* Sprite(int index) {
        return Game().GetSprite(m_game->m_cutIn.layer[index], m_game->m_cutIn.sprite[index]);
    }

    std::filesystem::path m_oldCwd;
};

TEST_F(CutInTest, NumbersOutsideTheirRangeStartNothing) {
    CTessera& g = Game();
    const int cases[][2] = {{50, -1}, {0, 50}, {-1, -1}, {3, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        EXPECT_FALSE(g.StartCutIn(c[0], c[1]));
        EXPECT_FALSE(m_game->m_cutIn.active);
        EXPECT_EQ(UsedSprites(g, 1), 0);
        EXPECT_TRUE(g.UpdateCutIn());  // nothing runs
    }
    EXPECT_TRUE(m_boxes.empty());
}

// Single and double cut-ins: two or four layer 1 sprites with the banner rows and the whole
// pictures, pivoted on their centres; a new start frees the old sprites; the end frees all.
TEST_F(CutInTest, SpritesOfOneAndTwoCharacters) {
    CTessera& g = Game();
    ASSERT_TRUE(g.StartCutIn(1, -1));
    EXPECT_TRUE(m_game->m_cutIn.single);
    EXPECT_EQ(g.m_textures[kCutInPictureSlot].m_width, 200);
    EXPECT_EQ(UsedSprites(g, 1), 2);
    EXPECT_EQ(Sprite(1), nullptr);
    EXPECT_EQ(Sprite(0)->texture, kCutInBannerSlot);
    EXPECT_EQ(Sprite(0)->sourceFrom.bottom, 306);
    EXPECT_EQ(Sprite(0)->pivotXFrom, 508);
    EXPECT_EQ(Sprite(2)->texture, kCutInPictureSlot);
    EXPECT_EQ(Sprite(2)->yFrom, 183);
    EXPECT_EQ(Sprite(2)->sourceFrom.right, 200);
    EXPECT_EQ(Sprite(2)->pivotYFrom, 150);

    ASSERT_TRUE(g.StartCutIn(1, 2));
    EXPECT_FALSE(m_game->m_cutIn.single);
    EXPECT_EQ(UsedSprites(g, 1), 4);
    EXPECT_EQ(Sprite(1)->sourceFrom.top, 306);
    EXPECT_EQ(Sprite(1)->yFrom, 535);
    EXPECT_EQ(Sprite(3)->texture, kCutInPictureSlot + 1);
    EXPECT_EQ(Sprite(3)->pivotXFrom, 80);
    EXPECT_EQ(Sprite(3)->pivotYFrom, 120);

    g.EndCutIn();
    EXPECT_FALSE(m_game->m_cutIn.active);
    EXPECT_EQ(UsedSprites(g, 1), 0);
    for (int slot : {kCutInBannerSlot, kCutInPictureSlot, kCutInPictureSlot + 1})
        EXPECT_EQ(g.m_textures[slot].m_width, 0) << slot;
    EXPECT_TRUE(m_boxes.empty());
}

// A picture insert shown when a cut-in starts keeps its picture through the cut-in and after it.
TEST_F(CutInTest, APictureInsertKeepsItsPicture) {
    CTessera& g = Game();
    ASSERT_TRUE(g.LoadChip("CUTIN0002.KG", kPictureInsertSlot, "cutin.fpk"));
    g.m_message.pictureInsertShown = 1;
    ASSERT_TRUE(g.StartCutIn(1, -1));
    EXPECT_EQ(g.m_textures[kPictureInsertSlot].m_width, 160);
    EXPECT_TRUE(TickTo(270));
    g.EndCutIn();
    EXPECT_EQ(g.m_textures[kPictureInsertSlot].m_width, 160);
    EXPECT_EQ(g.m_textures[kPictureInsertSlot].m_height, 240);
}

// The banners slide in over frames 12-90 and the pictures over 50-78, hold, and vanish at 269.
TEST_F(CutInTest, KeyframesMoveAndFadeTheSprites) {
    struct Expected {
        uint32_t t;
        int32_t x[4];
        int32_t alpha[4];
        bool over;
    };
    const Expected timeline[] = {
        {0, {1920, -640, 1920, -640}, {0, 0, 0, 0}, false},
        {11, {1920, -640, 1920, -640}, {0, 0, 0, 0}, false},
        {18, {953, 327, 1920, -640}, {58, 58, 0, 0}, false},
        {60, {645, 635, 774, 506}, {255, 255, 127, 127}, false},
        {90, {639, 639, 639, 639}, {255, 255, 255, 255}, false},
        {269, {639, 639, 639, 639}, {255, 255, 255, 255}, false},
        {270, {639, 639, 639, 639}, {0, 0, 0, 0}, true},
        {300, {639, 639, 639, 639}, {0, 0, 0, 0}, true},
    };
    ASSERT_TRUE(Game().StartCutIn(1, 2));
    for (const Expected& e : timeline) {
        SCOPED_TRACE(e.t);
        EXPECT_EQ(TickTo(e.t), e.over);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Sprite(i)->xFrom, e.x[i]) << i;
            EXPECT_EQ(Sprite(i)->alphaFrom, e.alpha[i]) << i;
        }
    }
}

TEST_F(CutInTest, TwoCharactersSlidingInGolden) {
    CreateBackground();
    ASSERT_TRUE(Game().StartCutIn(1, 2));
    TickTo(60);
    ExpectGolden("cut_in_sliding", DrawFrame(static_cast<int>(Game().m_frameCount)));
}

// Function 55 from the script: the stage waits in its cut-in step for 270 frames, then ends the
// cut-in and goes on with the next command.
class CutInScriptTest : public AdvFixture {
protected:
    void TearDown() override {
        m_game->EndCutIn();
        AdvFixture::TearDown();
    }
};

TEST_F(CutInScriptTest, TheStageWaitsUntilTheCutInIsOver) {
    struct Case {
        const char* command;
        int sprites;
        int waitTicks;  // ticks in the cut-in step
    };
    const Case cases[] = {
        {"SC_EFUNC 55 b=1 a=-1", 2, 270},
        {"SC_EFUNC 55 b=1 a=2", 4, 270},
        {"SC_EFUNC 55 b=50 a=-1", 0, 1},  // nothing starts; the step ends at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Start(std::string("act A\nscene 1 0\n  ") + c.command +
              "\n  SC_SETFLAG 100 a=1\n  SC_END\n");
        CTessera& g = *m_game;
        ASSERT_TRUE(RunTo(kAdvStepPass));
        Tick();
        EXPECT_EQ(Step(), kAdvStepCutIn);
        EXPECT_EQ(UsedSprites(g, 1), c.sprites);
        int ticks = 0;
        while (Step() == kAdvStepCutIn && ticks < 400) {
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.waitTicks);
        EXPECT_EQ(Step(), kAdvStepPass);
        EXPECT_FALSE(m_game->m_cutIn.active);
        EXPECT_EQ(UsedSprites(g, 1), 0);
        Tick();
        EXPECT_EQ(Flag(100), 1);
    }
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
}

}  // namespace
