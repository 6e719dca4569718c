/*
 * Checks where standing characters are placed and how they are drawn. The first two tests call
 * StandingPositionX/Y and InterpolateMove directly on a GameState. The fixture tests build a game
 * on a test device, load KG pictures from temporary archives along with a decoration definition
 * and aura textures, and place characters with SetKG. They then draw frames and compare them with
 * golden images and with pixels probed at known places. The last test runs the render thread while
 * system data is saved and read back again and again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FrameTestSupport.h"
#include "script/SysFlag.h"

using frame_test::Frame;

namespace {

struct PlaceCase {
    int32_t key;
    int32_t x;
    int32_t y;
};

// X is the picture's centre and Y is its top. Keys 0 to 2 are centred at 320, 640 and 960, and
// keys 3 and 4 lie just off the left and right edges. Key 11 sits a whole height above the screen
// and key 22 just below it. Key 150 takes its place from flags 150 and 151, while 99 and -3 give
// the same place as key 9.
TEST(StandingPlaceTest, KeysGivePlacesOnAndOffTheScreen) {
    GameState state;
    state.flags[150] = 700;
    // Y 120 is 720 - 600: the bottom of a 600-high picture rests on the bottom of a 720-high
    // screen.
    state.flags[151] = 650;
    // A picture 200 wide and 600 high.
    const PlaceCase cases[] = {
        {0, 320, 120},   {1, 640, 120},   {2, 960, 120},  {3, -200, 120}, {4, 1480, 120},
        {5, 480, 120},   {6, 800, 120},   {7, 160, 120},  {8, 1120, 120}, {9, 400, 120},
        {11, 640, -600}, {22, 960, 720},  {35, 480, 420}, {41, 640, 120}, {99, 400, 120},
        {-3, 400, 120},  {150, 700, 650}, {998, 0, 0},    {999, 0, 0},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(StandingPositionX(c.key, 200, state), c.x) << c.key;
        EXPECT_EQ(StandingPositionY(c.key, 600, state), c.y) << c.key;
    }
    // While flag 47 is 1 the flag gives the bottom edge.
    state.flags[SysFlag::FlagPositionFromBottom] = 1;
    // 650 - 600 = 50, because the flag now gives the bottom edge instead of the top.
    EXPECT_EQ(StandingPositionY(150, 600, state), 50);
}

struct MoveCase {
    int32_t from, to, duration, elapsed, curve, expected;
};

// Curve 0 is linear and carries on past both ends, so elapsed 30 gives 1280 and -5 gives 160.
// Curve 1 reaches three quarters of the way at half time. A zero duration, or curve 2, stays at
// the start. The last case spans 4e9, beyond int32, so its midpoint 0 needs wider arithmetic.
TEST(StandingPlaceTest, InterpolateMoveOnBothCurves) {
    const MoveCase cases[] = {
        {320, 960, 20, 10, 0, 640},
        {320, 960, 20, 20, 0, 960},
        {320, 960, 20, 5, 1, 560},
        {320, 960, 20, 10, 1, 800},
        {320, 960, 20, 15, 1, 880},
        {320, 960, 20, 20, 1, 960},
        {320, 960, 20, 30, 0, 1280},
        {320, 960, 20, -5, 0, 160},
        {320, 320, 20, 5, 0, 320},
        {320, 960, 0, 5, 0, 320},
        {320, 960, 20, 0, 1, 320},
        {320, 960, 1, 1, 1, 320},
        {320, 960, 20, 10, 2, 320},
        {-200, 1480, 30, 10, 0, 360},
        {-2000000000, 2000000000, 2, 1, 0, 0},
    };
    for (const MoveCase& c : cases) {
        EXPECT_EQ(InterpolateMove(c.from, c.to, c.duration, c.elapsed, c.curve), c.expected)
            << c.from << "->" << c.to << " t " << c.elapsed << " curve " << c.curve;
    }
}

class StandingDrawTest : public frame_test::FrameTest {
protected:
    // The solid 160 x 300 picture in 0xE0C020 makes its edges easy to find. The ribbon is blue
    // with white first and last rows; record 1 turns it by 90 degrees, scales it by 1.5 and
    // offsets it by 20, while record 2 only sets anchor 7.
    StandingDrawTest() {
        CreateBackground();
        CTessera& g = Game();
        std::vector<uint32_t> solid(160 * 300, 0xFFE0C020u);
        std::string kg = graphics_test::WriteArchive(
            m_dir, "kg.fpk",
            {{"chara.kg",
              graphics_test::EncodeKgPicture(graphics_test::MakePicture(200, 400), 200, 400)},
             {"solid.kg", graphics_test::EncodeKgPicture(solid, 160, 300)}});
        g.m_kgCache.SetDevice(&g.m_d3d);
        g.m_kgCache.SetArchives(kg.c_str(), "");
        g.m_cgTable[5] = {"chara.kg", kTableKG, 0};
        g.m_cgTable[6] = {"solid.kg", kTableKG, 0};

        std::vector<uint32_t> ribbon(64 * 32, 0xFF2030F0u);
        for (int x = 0; x < 64; ++x) ribbon[x] = ribbon[31 * 64 + x] = 0xFFFFFFFFu;
        graphics_test::WriteArchive(
            m_dir, "kgdeco.fpk",
            {{"ribbon.kg", graphics_test::EncodeKgPicture(ribbon, 64, 32)},
             {"def.json",
              ToBytes("[{\"id\": 1, \"texture\": \"ribbon.kg\", \"anchor\": 2, \"offsety\": 20,"
                      " \"angle\": 90, \"scale\": 1.5},"
                      " {\"id\": 2, \"texture\": \"ribbon.kg\", \"anchor\": 7}]")}});
        std::vector<uint32_t> aura(382 * 400);
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 382; ++x)
                aura[y * 382 + x] = 0xFF000000u | (y * 255 / 399) << 8 | 0x40;
        }
        LoadTexture(kAuraSlot, aura, 382, 400);
        LoadTexture(kAuraMaskSlot, graphics_test::MakeMask(382, 400), 382, 400);
    }

    static std::vector<uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

    // Decoration `id` from def.json on slot `slot`, through the install folder's kgdeco.fpk.
    void Decorate(int slot, int32_t id) {
        CTessera& g = Game();
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        ASSERT_TRUE(g.m_decorations.Find(id) || g.m_decorations.Load("def.json", "kgdeco.fpk"));
        EXPECT_TRUE(g.LoadDecorationTexture(slot, id));
        std::filesystem::current_path(previous);
        const DecorationRecord& r = *g.m_decorations.Find(id);
        g.m_standing[slot].decoration = r;
    }

    // SetKG may reuse a slot or pick any free one, so the slot is looked up by key afterwards.
    StandingImageSlot& Put(int32_t kg, int32_t key) {
        EXPECT_TRUE(Game().SetKG(kg, key, 0));
        return Game().m_standing[Game().FindStandingSlot(key)];
    }
};

TEST_F(StandingDrawTest, PlacesMovesAuraAndDecorationsGolden) {
    CTessera& g = Game();
    Decorate(0, 1);  // wrong slot on purpose: SetKG resets the decoration
    Put(5, 0);
    Decorate(0, 1);
    StandingImageSlot& moving = Put(6, 1);
    // The move goes from key 1 (x 640) to key 2 (x 960) over frames 0 to 20.
    moving.targetKey = 2;
    moving.moveStart = 0;
    moving.moveEnd = 20;
    moving.moveCurve = 1;  // three quarters of the way at frame 10
    Decorate(1, 2);
    StandingImageSlot& aura = Put(5, 38);
    aura.aura = 1;
    aura.auraStart = 0;
    ASSERT_TRUE(g.SetKG(6, 13, 0));  // above the screen: not seen
    Frame f = DrawFrame(10);
    ExpectGolden("standing_places", f);
    // The moving picture's centre is at 880, three quarters from 640 to 960 (solid colour 160
    // wide from x 800).
    EXPECT_EQ(f.At(801, 600) & 0xFFFFFFu, 0xE0C020u);
    // A centre of 880 with a width of 160 puts the left edge at 800, so x 801 is inside the
    // picture and x 798 is background.
    EXPECT_NE(f.At(798, 600) & 0xFFFFFFu, 0xE0C020u);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(StandingDrawTest, MotionsGolden) {
    StandingImageSlot* s[5];
    const int32_t keys[] = {7, 1, 8, 5, 2};  // 5 moves to 0
    const int32_t motions[] = {kMotionFall, kMotionFadeOut, kMotionDip, kMotionAfterimage,
                               kMotionAuraRise};
    // Index 1 uses the solid picture 6 so that its faded colour can be checked. All motions run
    // from frame 0 to 40 except the dip, which ends at 30, so frame 20 is half way.
    for (int i = 0; i < 5; ++i) {
        s[i] = &Put(i == 1 ? 6 : 5, keys[i]);
        s[i]->motion = motions[i];
        s[i]->moveStart = 0;
        s[i]->moveEnd = 40;
    }
    s[2]->moveEnd = 30;
    s[3]->targetKey = 0;
    Frame f = DrawFrame(20);
    ExpectGolden("standing_motions", f);
    // Fade out at half time: alpha 127 over the background band 0x603040.
    const uint32_t blended = f.At(600, 600);
    // Each expected channel is the picture colour weighted 127 plus the background weighted 128,
    // divided by 255; NEAR allows a difference of 1 for rounding.
    EXPECT_NEAR(static_cast<int>(blended >> 16 & 0xFF), (0xE0 * 127 + 0x60 * 128) / 255, 1);
    EXPECT_NEAR(static_cast<int>(blended >> 8 & 0xFF), (0xC0 * 127 + 0x30 * 128) / 255, 1);
    // The fall: drawn at its start, gone from frame 60 on.
    EXPECT_NE(DrawFrame(1).At(100, 600) & 0xFFFFFFu, 0x406080u);
    EXPECT_EQ(DrawFrame(60).At(100, 600) & 0xFFFFFFu, 0x406080u);
}

// The shake moves the picture by -4..3 across and 0..7 down, frame by frame.
TEST_F(StandingDrawTest, ShakeStaysWithinItsRange) {
    // Key 1 centres the 160-wide picture at 640, so its left edge at rest is 560. With offsets of
    // -4..3 the left edge lies in 556..563, and the top lies in 420..427.
    Put(6, 1).shake = 1;  // 160 x 300 from (560, 420) when still
    int lefts = 0;
    int tops = 0;
    for (int frame = 0; frame < 24; ++frame) {
        Frame f = DrawFrame(frame);
        int left = 0;
        while (left < 1280 && (f.At(left, 600) & 0xFFFFFFu) != 0xE0C020u) ++left;
        int top = 0;
        while (top < 720 && (f.At(640, top) & 0xFFFFFFu) != 0xE0C020u) ++top;
        EXPECT_GE(left, 556);
        EXPECT_LE(left, 563);
        EXPECT_GE(top, 420);
        EXPECT_LE(top, 427);
        // Each offset seen sets one bit. x & (x - 1) is non-zero only when at least two bits are
        // set, that is, when the picture took at least two different places.
        lefts |= 1 << (left - 556);
        tops |= 1 << (top - 420);
    }
    EXPECT_NE(lefts & (lefts - 1), 0);  // it did move, both ways
    EXPECT_NE(tops & (tops - 1), 0);
}

// The render thread shakes a character while the main thread writes the system data again and
// again without waiting for it: every file keeps its key stream and reads back whole. Run under
// ThreadSanitizer by CI.
TEST_F(StandingDrawTest, ShakeWhileSystemDataIsSavedReadsBack) {
    CTessera& g = Game();
    Put(6, 1).shake = 1;
    const std::string folder = m_dir.Path().string();
    g.m_settings.installFolder = folder.c_str();
    g.m_settings.saveFolder = folder.c_str();
    g.m_settings.ddfTitle = "VARENTIOEX";
    g.m_settings.ddfMode = "RETAIN";
    // System data is written into the temp folder, and reader, a second CTessera with the same
    // settings, reads each written file back.
    g.InitSystemData();
    auto reader = std::make_unique<CTessera>();
    reader->m_settings = g.m_settings;
    const auto previous = std::filesystem::current_path();
    int drawn = 0;
    for (int i = 0; i < 40; ++i) {
        g.m_cgSeen[i] = 1;
        g.m_textRead[i] = i + 1;
        // m_builtFrame changes only when BeginFrameRender built a frame, so drawn counts the
        // frames that were built.
        const int32_t built = g.m_builtFrame;
        ++g.m_frameCount;
        g.BeginFrameRender();
        drawn += g.m_builtFrame != built;
        ASSERT_TRUE(g.SaveSystemData());
        ASSERT_TRUE(reader->LoadSystemData()) << i;
        EXPECT_EQ(reader->m_cgSeen[i].Get(), 1) << i;
        EXPECT_EQ(reader->m_textRead[i].Get(), i + 1) << i;
    }
    // Waits for the render thread before the final checks and teardown.
    g.WaitRenderIdle();
    std::filesystem::current_path(previous);
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
