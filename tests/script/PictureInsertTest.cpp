// The picture insert: stage 14 loads the picture and waits for its entry animation or a click;
// the frame build draws each mode's items into draw list 1. The picture is a KG of cg.fpk on the
// software device.
#include <vector>

#include "AdvFixture.h"
#include "FrameTestSupport.h"
#include "core/InputMask.h"
#include "script/PictureInsert.h"

namespace {

using frame_test::FrameTest;

constexpr int32_t kPicture = 7;  // a KG row of the CG table, 200 × 100
constexpr int32_t kEmptyRow = 8;

class PictureInsertTest : public FrameTest {
protected:
    PictureInsertTest() {
        CTessera& g = Game();
        g.m_settings.installFolder = m_dir.Path().string().c_str();
        // Four colour bands of 25 rows, so that strips and turns show.
        std::vector<uint32_t> picture(200 * 100);
        static const uint32_t kBands[] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u, 0xFFE0E040u};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                picture[static_cast<size_t>(y * 200 + x)] = kBands[y / 25];
        graphics_test::WriteArchive(
            m_dir, "cg.fpk", {{"INSERT.KG", graphics_test::EncodeKgPicture(picture, 200, 100)}});
        g.m_cgTable[kPicture] = {"INSERT.KG", kTableKG, 0};
        g.ResetGameState();
        g.SetStage(kStageAdv);
        g.m_frameCount = 1000;
    }

    // Records the insert and pushes its stage, as the script command does.
    void Open(int32_t picture, int mode, int direction) {
        CTessera& g = Game();
        g.SetPictureInsert(picture, mode, direction);
        g.m_state.display.kgSlot14 = picture;
        g.PushStage(kStagePictureInsert);
    }
    void Tick(uint32_t input = 0) {
        CTessera& g = Game();
        g.m_inputPrev = g.m_inputNow;
        g.m_inputNow = input;
        ++g.m_frameCount;
        g.DispatchStage();
    }
    // Ticks while the stage runs; how many.
    int RunStage() {
        int ticks = 0;
        while (Game().m_state.stage == kStagePictureInsert && ticks < 100) {
            Tick();
            ++ticks;
        }
        return ticks;
    }
    // The insert's draw items of the frame t frames after its start.
    std::vector<DrawItem> ItemsAt(int t) {
        CTessera& g = Game();
        g.m_drawList1.clear();
        g.m_builtFrame = static_cast<int32_t>(Game().m_pictureInsert.startFrame) + t;
        g.DrawPictureInsert();
        return g.m_drawList1;
    }
};

// The stage loads the picture, waits for the 30 frames and pops; the picture stays shown.
TEST_F(PictureInsertTest, TheStageLoadsWaitsAndReturns) {
    CTessera& g = Game();
    Open(kPicture, 0, 0);
    EXPECT_EQ(g.m_message.pictureInsertShown, 0);
    EXPECT_EQ(RunStage(), 32);  // load, 30 frames, leave
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.step[kStagePictureInsert], 0);
    EXPECT_EQ(g.m_message.pictureInsertShown, 1);
    EXPECT_EQ(Game().m_pictureInsert.width, 200);
    EXPECT_EQ(Game().m_pictureInsert.height, 100);
    EXPECT_EQ(Game().m_pictureInsert.endFrame - Game().m_pictureInsert.startFrame, 30u);

    // The next insert hides the shown one until its stage has loaded the picture.
    g.SetPictureInsert(kPicture, 1, 2);
    EXPECT_EQ(g.m_message.pictureInsertShown, 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A click, a touch or the page key released, or skipping, leave at once; the animation still
// plays out since its drawing depends only on the frame.
TEST_F(PictureInsertTest, AClickOrSkippingLeavesEarly) {
    CTessera& g = Game();
    const uint32_t releases[] = {kInputLeftButton, kInputTouch, kInputPage};
    for (uint32_t input : releases) {
        SCOPED_TRACE(input);
        Open(kPicture, 0, 0);
        Tick(input);  // loads
        Tick();       // released
        Tick();       // leaves
        EXPECT_EQ(g.m_state.stage, kStageAdv);
        const std::vector<DrawItem> items = ItemsAt(10);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].alpha, 10 * 256 / 30);
    }
    g.m_sysData.fastEffects = 1;
    Open(kPicture, 0, 0);
    EXPECT_EQ(RunStage(), 3);
}

// Each mode's items halfway (t = 15) and after the end frame; a picture of 200 × 100.
TEST_F(PictureInsertTest, EachModeDrawsItsEntryAnimation) {
    struct Item {
        int32_t x, y;
        RECT source;
        int32_t alpha;
    };
    struct Case {
        int mode, direction;
        std::vector<Item> halfway;
    };
    const RECT whole = {0, 0, 200, 100};
    const Case cases[] = {
        {0, 0, {{540, 210, whole, 128}}},
        {-1, 0, {}},                       // centred, but only drawn once it stands
        {1, 1, {{540, 55, whole, 255}}},   // from y -50 to 260
        {1, 2, {{540, 365, whole, 255}}},  // from y 570
        {1, 3, {{170, 210, whole, 255}}},  // from x -100
        {1, 4, {{910, 210, whole, 255}}},  // from x 1380
        {1, 9, {{540, 210, whole, 255}}},  // no direction: in place
        {2, 1, {{340, 53, whole, 255}}},   // curve from (0, 570) over x 320
        {2, 4, {{740, 53, whole, 255}}},   // curve from (1280, 570) over x 960
        {3,
         0,
         {{170, 210, {0, 0, 200, 16}, 255},
          {910, 226, {0, 16, 200, 32}, 255},
          {170, 242, {0, 32, 200, 48}, 255},
          {910, 258, {0, 48, 200, 64}, 255},
          {170, 274, {0, 64, 200, 80}, 255},
          {910, 290, {0, 80, 200, 96}, 255}}},  // three strip pairs; rows 96-99 wait
        {4, 0, {{640, 260, whole, 255}}},
        {5, 0, {{540, 210, whole, 255}, {540, 210, whole, 128}}},
        {6, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " direction " << c.direction);
        Open(kPicture, c.mode, c.direction);
        Tick();
        const std::vector<DrawItem> items = ItemsAt(15);
        ASSERT_EQ(items.size(), c.halfway.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].texture, 14);
            EXPECT_EQ(items[i].x, c.halfway[i].x) << i;
            EXPECT_EQ(items[i].y, c.halfway[i].y) << i;
            EXPECT_EQ(items[i].source.top, c.halfway[i].source.top) << i;
            EXPECT_EQ(items[i].source.bottom, c.halfway[i].source.bottom) << i;
            EXPECT_EQ(items[i].alpha, c.halfway[i].alpha) << i;
        }
        if (c.mode == 4) {
            EXPECT_EQ(items[0].angle, 128);
            EXPECT_EQ(items[0].pivotX, 100);
            EXPECT_EQ(items[0].pivotY, 50);
        }
        if (c.mode == 5) {
            EXPECT_EQ(items[1].blend, 1);  // additive white
            EXPECT_EQ(items[1].tint, 128);
            EXPECT_EQ(items[1].red + items[1].green + items[1].blue, 3 * 255);
        }
        // Every mode ends with the picture centred, fully opaque.
        const std::vector<DrawItem> final = ItemsAt(31);
        ASSERT_EQ(final.size(), 1u);
        EXPECT_EQ(final[0].x, 540);
        EXPECT_EQ(final[0].y, 210);
        EXPECT_EQ(final[0].alpha, 255);
        EXPECT_EQ(final[0].angle, 0);
        RunStage();
    }
    EXPECT_TRUE(m_boxes.empty());
}

// A picture that cannot be loaded has size 0 × 0; the stage still waits its 30 frames.
TEST_F(PictureInsertTest, APictureThatCannotBeLoadedDrawsNothingVisible) {
    Open(kEmptyRow, 0, 0);
    EXPECT_EQ(RunStage(), 32);
    EXPECT_EQ(Game().m_pictureInsert.width, 0);
    EXPECT_EQ(m_boxes.size(), 1u);  // the loader's box for the empty row
    const std::vector<DrawItem> items = ItemsAt(40);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].width, 0);
}

// The frame build adds the insert only while display switch 2 is on and it is shown.
TEST_F(PictureInsertTest, StripsHalfwayGolden) {
    CTessera& g = Game();
    CreateBackground();
    Open(kPicture, 3, 0);
    Tick();
    const int frame = static_cast<int>(Game().m_pictureInsert.startFrame) + 15;
    g.ShowPictureInsert(false);
    const frame_test::Frame hidden = DrawFrame(frame);
    g.ShowPictureInsert(true);
    const frame_test::Frame shown = DrawFrame(frame);
    EXPECT_NE(hidden.pixels, shown.pixels);
    ExpectGolden("picture_insert_strips", shown);
}

// The script command records the picture, its mode (A) and direction (B); a loaded state shows
// the insert again in place.
using PictureInsertScriptTest = AdvFixture;

TEST_F(PictureInsertScriptTest, TheCommandAndALoadedStateRecordTheInsert) {
    Start("act A\nscene 1 0\n  SC_PICINSERT 30 a=2 b=4\n  SC_END\n");
    CTessera& g = *m_game;
    ASSERT_TRUE(RunTo(kAdvStepPass));
    Tick();
    EXPECT_EQ(g.m_state.stage, kStagePictureInsert);
    EXPECT_EQ(g.m_pictureInsert.pictureNo, 30);
    EXPECT_EQ(g.m_pictureInsert.mode, 2);
    EXPECT_EQ(g.m_pictureInsert.direction, 4);
    EXPECT_EQ(g.m_message.pictureInsertShown, 0);

    g.ResetGameState();
    g.m_state.display.kgSlot14 = 31;
    g.ResumeAdv();
    EXPECT_EQ(g.m_pictureInsert.pictureNo, 31);
    EXPECT_EQ(g.m_pictureInsert.mode, 0);
    EXPECT_EQ(g.m_message.pictureInsertShown, 1);
}

}  // namespace
