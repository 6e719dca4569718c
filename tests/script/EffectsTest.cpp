// Screen effects, run tick by tick as the game tick steps them, on the software device with the
// effect pictures in a small chip.fpk.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "script/ScriptFunction.h"
#include "script/SysFlag.h"

namespace {

using frame_test::Frame;
using frame_test::FrameTest;

// Builds a w by h picture of one ARGB value; the sizes are multiplied as size_t.
std::vector<uint32_t> Solid(int w, int h, uint32_t argb) {
    return std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
}

class EffectsTest : public FrameTest {
protected:
    // Writes the effect pictures into chip.fpk in the scratch folder, which is set as the install
    // folder, and starts the frame counter at 1000.
    EffectsTest() {
        CTessera& g = Game();
        g.m_settings.installFolder = m_dir.Path().string().c_str();
        // A rule picture whose level (alpha and grey) rises from left to right.
        std::vector<uint32_t> rule(256 * 256);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const uint32_t v = static_cast<uint32_t>(x);
                // Row-major layout: pixel (x, y) sits at y * 256 + x, with all four channels equal
                // to x. The level is therefore 0 at the left edge and 255 at the right.
                rule[static_cast<size_t>(y * 256 + x)] = v << 24 | v << 16 | v << 8 | v;
            }
        }
        auto kg = [](const std::vector<uint32_t>& argb, int w, int h) {
            return graphics_test::EncodeKgPicture(argb, w, h);
        };
        graphics_test::WriteArchive(m_dir, "chip.fpk",
                                    {{"bullet.kg", kg(Solid(8, 8, 0xFFFFFFFFu), 8, 8)},
                                     {"wav.kg", kg(Solid(64, 8, 0x80FFFFFFu), 64, 8)},
                                     {"ray.kg", kg(Solid(16, 16, 0xFFFFFF00u), 16, 16)},
                                     {"rad2.kg", kg(Solid(16, 16, 0xFF808080u), 16, 16)},
                                     {"mask.kg", kg(Solid(16, 16, 0xFF000000u), 16, 16)},
                                     {"Mask01.KG", kg(rule, 256, 256)},
                                     {"speffect03.kg", kg(Solid(16, 16, 0xFFFF0000u), 16, 16)},
                                     {"speffect03m.kg", kg(Solid(16, 16, 0xFFFFFFFFu), 16, 16)},
                                     {"hanachip.kg", kg(Solid(16, 16, 0xFFFFC0C0u), 16, 16)},
                                     {"star.kg", kg(Solid(38, 38, 0xFFFFFFFFu), 38, 38)},
                                     {"kiaiyuge.kg", kg(Solid(24, 48, 0xFFFF8000u), 24, 48)},
                                     {"kiaiyuge_mask.kg", kg(Solid(20, 48, 0xFF808080u), 20, 48)}});
        // Tick moves this counter, and TickTo and RunOut measure from m_effect.startFrame, so the
        // tests depend only on ticks since the start.
        g.m_frameCount = 1000;
        // The capture slots, made at start-up.
        for (int slot : {33, 34})
            EXPECT_TRUE(
                g.m_textures[slot].Create(&g.m_d3d, 1280, 720, false, true, D3DFMT_X8R8G8B8));
    }

    // Steps 9 and 11 of the game tick, then the frame counter.
    void Tick() {
        CTessera& g = Game();
        // The counter moves before the updates here, while ProcessFrame updates first. That is why
        // a cross-fade takes 19 ticks through RunOut but 20 calls of ProcessFrame.
        ++g.m_frameCount;
        // Stars, then petals, then the running effect, each one only while it is on.
        if (g.m_starEffectOn) g.UpdateStarEffect();
        if (g.m_petalEffectOn) g.UpdatePetals();
        if (g.m_effect.active) g.UpdateEffect();
    }
    void TickTo(uint32_t t) {
        while (Game().m_frameCount - Game().m_effect.startFrame < t) Tick();
    }
    // Ticks until the effect ends; its length in ticks after the start, or -1 past the limit.
    int RunOut(int limit = 2000) {
        // Read once before ticking; the result is the counter's distance from this start once the
        // effect has gone.
        const uint32_t start = Game().m_effect.startFrame;
        for (int i = 0; i < limit && Game().m_effect.active; ++i) Tick();
        return Game().m_effect.active ? -1 : static_cast<int>(Game().m_frameCount - start);
    }
    SpriteSlot* EffectSprite(int k) {
        // The k-th sprite the effect allocated, taken from the effect's layer.
        return Game().GetSprite(Game().m_effect.layer, Game().m_effect.sprites[k]);
    }
    int UsedSprites(int layer) {
        int used = 0;
        // Adds the used field of every slot of the layer.
        for (int i = 0; i < kSpriteSlotCount; ++i) used += Game().GetSprite(layer, i)->used;
        return used;
    }
};

// Every effect ends on the first tick after its end frame (or never, for the held and overlay
// kinds), with the values of its update on the way.
TEST_F(EffectsTest, EachEffectRunsToItsEnd) {
    // The cases run one after another on the same game. Each must leave no sprites, no background
    // offset, no overlay flag and no effect picture behind for the next.
    CTessera& g = Game();
    struct Case {
        const char* name;
        std::function<void()> start;
        int length;  // ticks until it has ended; -1 never by itself
        std::function<void()> midway;
    };
    const std::vector<Case> cases = {
        {"cross-fade", [&] { g.StartCrossFade(7); }, 19,
         [&] {
             TickTo(9);
             // An 18-frame cross-fade: after 9 ticks alpha = 256 - 9 * 256 / 18 = 128, and the
             // target 7 is already the pending background. The 18 frames plus the tick after the
             // end give length 19.
             EXPECT_EQ(EffectSprite(0)->alphaFrom, 256 - 9 * 256 / 18);
             EXPECT_EQ(g.m_displayDelta.pendingBg, 7);
         }},
        {"mask", [&] { g.StartMaskTransition(1, 8); }, 61,
         [&] {
             // The mask transition draws sprite 0 masked, with texture2 set to 32.
             EXPECT_EQ(EffectSprite(0)->texture2, 32);
             EXPECT_TRUE(EffectSprite(0)->animFlags & kSpriteMasked);
         }},
        {"radial zoom", [&] { g.StartRadialZoom(); }, 181,
         [&] {
             EXPECT_EQ(EffectSprite(1)->angleFrom, 256);
             EXPECT_EQ(EffectSprite(1)->blueTo, 128);
         }},
        {"blinds of columns", [&] { g.StartBlinds(1, 5); }, 181,
         [&] {
             const uint32_t s = g.m_effect.startFrame;
             EXPECT_EQ(EffectSprite(0)->startFrame, s);
             EXPECT_EQ(EffectSprite(0)->endFrame, s + 128);
             // Sprite 19 starts 38 frames after sprite 0. Each column runs 128 frames, so the last
             // ends at s + 166, moving to x 1280 and narrowing to width 0.
             EXPECT_EQ(EffectSprite(19)->startFrame, s + 38);
             EXPECT_EQ(EffectSprite(19)->endFrame, s + 166);
             EXPECT_EQ(EffectSprite(19)->xTo, 1280);
             EXPECT_EQ(EffectSprite(19)->widthTo, 0);
         }},
        {"blinds of rows, shortest",
         [&] {
             // A 100 ms override shortens the blinds to 73 ticks, and the row sprites move down to
             // y 720.
             g.SPTSetFlagValue(SysFlag::EffectMsOverride, 100);
             g.StartBlinds(2, 5);
         },
         73, [&] { EXPECT_EQ(EffectSprite(11)->yTo, 720); }},
        {"scene slide from the top", [&] { g.StartSceneSlide(0, 5); }, 121,
         [&] {
             TickTo(60);
             // Halfway through the 120-frame slide, sprite 0 is at y 360 and the background offset
             // is -360. A quarter into the slide from the right, sprite 0 is at x -320 and the
             // offset is 960 = 1280 - 320.
             EXPECT_EQ(EffectSprite(0)->yFrom, 360);
             EXPECT_EQ(g.m_state.display.bgOffset[1], -360);
         }},
        {"scene slide from the right", [&] { g.StartSceneSlide(3, 5); }, 121,
         [&] {
             TickTo(30);
             EXPECT_EQ(EffectSprite(0)->xFrom, -320);
             EXPECT_EQ(g.m_state.display.bgOffset[0], 960);
         }},
        {"vertical shake", [&] { g.StartShake(1); }, 61,
         [&] {
             // Every tick of the vertical shake moves only y, and keeps it within -4 to 3.
             for (int t = 0; t < 60; ++t) {
                 Tick();
                 EXPECT_EQ(g.m_state.display.bgOffset[0], 0);
                 EXPECT_GE(g.m_state.display.bgOffset[1], -4);
                 EXPECT_LE(g.m_state.display.bgOffset[1], 3);
             }
         }},
        {"white flash", [&] { g.StartWhiteFlash(); }, 21,
         [&] {
             // The top sprite rises toward alpha 255 first. At frame 10 it becomes a fade from 255
             // to 0 that starts at that frame.
             EXPECT_EQ(g.m_spriteTop.alphaTo, 255);
             TickTo(10);
             EXPECT_EQ(g.m_spriteTop.alphaFrom, 255);
             EXPECT_EQ(g.m_spriteTop.alphaTo, 0);
             EXPECT_EQ(g.m_spriteTop.startFrame, g.m_effect.startFrame + 10);
         }},
        {"dark flash", [&] { g.StartDarkFlash(); }, 31,
         [&] { EXPECT_EQ(EffectSprite(0)->blend, 2); }},
        {"bullet", [&] { g.StartBullet(2); }, 21,
         [&] {
             // Bullet sprite 3 runs from 3 to 19 frames after the start. With no bullet
             // definitions loaded, sprite 0 starts at width 0.
             EXPECT_EQ(EffectSprite(3)->startFrame, g.m_effect.startFrame + 3);
             EXPECT_EQ(EffectSprite(3)->endFrame, g.m_effect.startFrame + 19);
             EXPECT_EQ(EffectSprite(0)->widthFrom, 0);  // no definition: nothing visible
         }},
        {"rays", [&] { g.StartRays(); }, 121,
         [&] { EXPECT_EQ(EffectSprite(10)->widthTo, 48 * 4 / 5 + 12); }},
        {"zoom burst", [&] { g.StartZoomBurst(); }, 31,
         [&] {
             // (1280 - 2048) / 2 = -384.
             EXPECT_EQ(EffectSprite(2)->xTo, (1280 - 2048) / 2);
             EXPECT_EQ(EffectSprite(1)->alphaFrom, 225);
         }},
        {"zoom flash 2", [&] { g.StartZoomFlash2(); }, 31,
         [&] { EXPECT_EQ(g.m_displayDelta.pendingBg, GameState::kWhiteScreen); }},
        {"tremor", [&] { g.StartTremor(); }, 301,
         [&] {
             // At tick 150 of the 300-frame tremor, alpha is 128 and x shakes within -4 to -1.
             TickTo(150);
             EXPECT_EQ(EffectSprite(0)->alphaFrom, 128);
             EXPECT_GE(EffectSprite(0)->xFrom, -4);
             EXPECT_LE(EffectSprite(0)->xFrom, 3 - 4);
         }},
        {"wave", [&] { EXPECT_TRUE(g.StartWaveOverlay(0)); }, -1,
         [&] {
             // The wave is held: after 25 ticks sprite 0 is at x -320 = -5 * 64, and the overlay
             // flag reads 2.
             TickTo(25);
             EXPECT_EQ(EffectSprite(0)->xFrom, -5 * 64);
             EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffect), 2);
         }},
        {"special overlay", [&] { EXPECT_TRUE(g.StartSpecialOverlay(3, 1)); }, -1,
         [&] {
             TickTo(30);
             // 30 * 255 / 60 = 127 at tick 30 of a 60-frame rise. The parameter flag packs the
             // period 1 above bit 16 and the first argument 3 below it.
             EXPECT_EQ(EffectSprite(0)->alphaFrom, 30 * 255 / 60);
             EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffectParam), 1 << 16 | 3);
         }},
        {"special overlay of a negative period", [&] { EXPECT_TRUE(g.StartSpecialOverlay(3, -5)); },
         -1,
         [&] {
             // A negative period shows full alpha at once.
             TickTo(30);
             EXPECT_EQ(EffectSprite(0)->alphaFrom, 255);
         }},
        {"iris", [&] { g.StartIrisMask(0, 0, 640, 360); }, -1,
         [&] {
             // r = 640 * 256 / 90 = 1820 in integers, so sprite 0 starts at x 640 - 1820 = -1180
             // and reaches width 258 sixty frames after the start.
             const int32_t r = 640 * 256 / 90;
             EXPECT_EQ(EffectSprite(0)->xFrom, 640 - r);
             EXPECT_EQ(EffectSprite(0)->widthTo, 258);
             EXPECT_EQ(EffectSprite(0)->endFrame, g.m_effect.startFrame + 60);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        ASSERT_TRUE(g.m_effect.active);
        c.midway();
        // RunOut gives -1 for the held kinds, which never end by themselves. EndEffect stops them
        // before the clean-up checks.
        EXPECT_EQ(RunOut(), c.length);
        if (c.length < 0) g.EndEffect();
        EXPECT_FALSE(g.m_effect.active);
        EXPECT_EQ(UsedSprites(0) + UsedSprites(1), 0);
        EXPECT_FALSE(g.m_spriteTop.used);
        EXPECT_EQ(g.m_state.display.bgOffset[0] | g.m_state.display.bgOffset[1], 0);
        EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffect), 0);
        // The effect picture slot must be empty again after every effect.
        EXPECT_TRUE(g.m_textures[kEffectPictureSlot].m_tiles.empty());
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(EffectsTest, TheMillisecondFlagSetsTheNextLengthOnce) {
    CTessera& g = Game();
    struct Case {
        int32_t ms;
        int length;
    };
    // 500 ms gives a 30-frame cross-fade (31 ticks), 10 ms gives one frame (2 ticks), and 0 leaves
    // the default 18 frames. The flag is cleared as each effect starts, so each setting applies
    // once.
    for (const Case& c : {Case{500, 31}, Case{10, 2}, Case{0, 19}}) {
        g.SPTSetFlagValue(SysFlag::EffectMsOverride, c.ms);
        g.StartCrossFade(1);
        EXPECT_EQ(g.SPTGetFlagValue(SysFlag::EffectMsOverride), 0);
        EXPECT_EQ(RunOut(), c.length) << c.ms;
    }
}

// With fast effects every effect shows its final state at once: it ends at its first update,
// and a transition still leaves its picture as the pending background.
TEST_F(EffectsTest, FastEffectsEndEveryEffectAtItsFirstUpdate) {
    CTessera& g = Game();
    g.m_sysData.fastEffects = 1;
    const std::vector<std::function<void()>> starts = {[&] { g.StartCrossFade(4); },
                                                       [&] { g.StartWaveOverlay(0); },
                                                       [&] { g.StartIrisMask(3, 1, 100, 100); },
                                                       [&] { g.StartSpecialOverlay(3, 0); },
                                                       [&] { g.StartBlinds(1, 4); },
                                                       [&] { g.StartGradientWipe(2, 4); }};
    for (const auto& start : starts) {
        start();
        ASSERT_TRUE(g.m_effect.active);
        Tick();
        EXPECT_FALSE(g.m_effect.active);
    }
    // Picture 4, given to the first cross-fade, is still the pending background though no frame of
    // the effects was drawn.
    EXPECT_EQ(g.m_displayDelta.pendingBg, 4);

    // Fast effects only while skipping: the skip key counts as skipping.
    g.m_sysData.fastEffects = 0;
    g.m_sysData.fastEffectsInSkip = 1;
    g.StartCrossFade(4);
    Tick();
    // With only fastEffectsInSkip set and no skip input, the effect keeps running.
    EXPECT_TRUE(g.m_effect.active);
    // Input the game reads as skipping; the effect started without it then ends on the next tick.
    g.m_inputNow = 0x2000000;
    Tick();
    EXPECT_FALSE(g.m_effect.active);
}

TEST_F(EffectsTest, StartingAnEffectStopsTheOverlaysAndTheRunningEffect) {
    CTessera& g = Game();
    EXPECT_TRUE(g.StartPetals(0));
    g.StartStarEffect(1);
    g.StartShake(0);
    // Starting the shake stopped the stars and petals started just before.
    EXPECT_FALSE(g.m_petalEffectOn);
    EXPECT_FALSE(g.m_starEffectOn);
    g.StartCrossFade(2);
    EXPECT_EQ(g.m_effect.type, kEffectCrossFade);
    // The cross-fade replaced the shake, and only one slot of layer 1 is in use.
    EXPECT_EQ(UsedSprites(1), 1);
    // A failed overlay start leaves nothing running.
    EXPECT_FALSE(g.StartWaveOverlay(4));
    EXPECT_FALSE(g.StartSpecialOverlay(9, 1));
    EXPECT_FALSE(g.m_effect.active);
    EXPECT_EQ(UsedSprites(1), 0);
}

TEST_F(EffectsTest, BulletDefinitionsFromText) {
    CTessera& g = Game();
    // The comment and blank lines are skipped. "3\t1 2 3 4 5", "-1 ..." and "99999999999 ..." are
    // each refused with a box quoting the line. The line with "extra" and the "x y z" line are
    // kept.
    g.ParseBulletDefs(
        "# index sx sy ex ey ssize esize\r\n"
        "\r\n"
        "2 10 20 30 40 5 6\r\n"
        "3\t1 2 3 4 5\r\n"
        "-1 1 2 3 4 5 6\n"
        "99999999999 1 2 3 4 5 6\n"
        "45 1 2 3 4 5 6 extra\n"
        "x y z 1 2 3 4");
    ASSERT_EQ(g.m_bulletDefs.size(), 55u);
    const BulletDef& d = g.m_bulletDefs[2];
    // The vectors list start x, y and size, then end x, y and size; the text gives them in the
    // order index, start x/y, end x/y, start size, end size.
    EXPECT_EQ((std::vector<int>{d.startX, d.startY, d.startSize, d.endX, d.endY, d.endSize}),
              (std::vector<int>{10, 20, 5, 30, 40, 6}));
    EXPECT_EQ(g.m_bulletDefs[45].endSize, 6);
    // Fields that are not numbers read as 0: "x y z" is bullet 0 starting at (0, 0).
    EXPECT_EQ(g.m_bulletDefs[0].endX, 1);
    EXPECT_EQ(g.m_bulletDefs[0].endSize, 4);
    EXPECT_EQ(m_boxes,
              Strings("バレット定義ファイルに無効な行があります\n3\t1 2 3 4 5"_sj,
                      "バレット定義ファイルに無効な行があります\n-1 1 2 3 4 5 6"_sj,
                      "バレット定義ファイルに無効な行があります\n99999999999 1 2 3 4 5 6"_sj));

    m_boxes.clear();
    EXPECT_FALSE(g.LoadBulletDefs());  // no data.fpk here
    EXPECT_EQ(m_boxes, Strings("バレット定義ファイルが読み込みませんでした"_sj));

    // Uses bullet 2 from the parsed table: sprite 1 moves to its end x of 30, and its height goes
    // to the end size of 6.
    g.StartBullet(2);
    EXPECT_EQ(EffectSprite(1)->xTo, 30);
    EXPECT_EQ(EffectSprite(1)->heightTo, 6);
    EXPECT_EQ(EffectSprite(1)->blend, 1);
}

TEST_F(EffectsTest, ViewportFromFlagsAndItsAnimation) {
    CTessera& g = Game();
    // Flags 200 to 203 hold 100, 200, 300 and 400, which are the named rectangle's left, top,
    // right and bottom.
    for (int i = 0; i < 4; ++i) g.SPTSetFlagValue(200 + i, (i + 1) * 100);
    struct Case {
        int32_t flag;
        bool set;
        RECT rect;
        bool box;
    };
    const RECT whole = {0, 0, 1280, 720};
    const RECT named = {100, 200, 300, 400};
    // Flag 200 points at those four flags. 997 and -1 show the box and keep the previous viewport,
    // and 99 resets to the whole screen without a box.
    for (const Case& c : {Case{200, true, named, false}, Case{997, true, named, true},
                          Case{-1, true, named, true}, Case{99, false, whole, false}}) {
        m_boxes.clear();
        g.SPTSetFlagValue(SysFlag::ViewportFlag, c.flag);
        g.ViewportFromFlags();
        EXPECT_EQ(g.m_viewportSet, c.set) << c.flag;
        EXPECT_EQ(g.m_viewport.left, c.rect.left) << c.flag;
        EXPECT_EQ(g.m_viewport.bottom, c.rect.bottom) << c.flag;
        EXPECT_EQ(m_boxes.size(), c.box ? 1u : 0u) << c.flag;
        if (c.box) {
            EXPECT_EQ(m_boxes[0], "ViewPortフラグが異常です"_sj);
        }
    }
    // Setting the whole screen counts as no viewport.
    g.SetViewport(0, 0, 1280, 720);
    EXPECT_FALSE(g.m_viewportSet);

    // 0 frames last 15; the animation runs from the whole screen to the target.
    g.AnimateViewport(640, 360, 1280, 720, 0);
    g.m_frameCount += 5;
    g.UpdateViewportAnimation();
    EXPECT_TRUE(g.m_viewportSet);
    EXPECT_EQ(g.m_viewport.left, 640 * 5 / 15);
    EXPECT_EQ(g.m_viewport.top, 360 * 5 / 15);
    g.m_frameCount += 10;
    g.UpdateViewportAnimation();
    EXPECT_FALSE(g.m_viewportAnimating);
    EXPECT_EQ(g.m_viewport.left, 640);
    // Back to the whole screen: the set mark is cleared at the end.
    g.AnimateViewport(0, 0, 1280, 720, 4);
    g.m_frameCount += 2;
    g.UpdateViewportAnimation();
    EXPECT_EQ(g.m_viewport.left, 320);
    g.m_frameCount += 2;
    g.UpdateViewportAnimation();
    EXPECT_FALSE(g.m_viewportSet);
    EXPECT_FALSE(g.m_viewportAnimating);
}

TEST_F(EffectsTest, StarsFlashInTheBandOfTheirPosition) {
    CTessera& g = Game();
    g.StartStarEffect(3);  // off screen: running, but nothing shows
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffect), 1);
    for (int i = 0; i < 100; ++i) Tick();
    EXPECT_EQ(UsedSprites(1), 0);

    // A fixed seed makes the star positions and times repeatable.
    SeedRandom(7);
    g.StartStarEffect(0);
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffectParam), 0);
    // Unsigned difference: each star's start time lies within the next 60 frames, because a past
    // time would wrap to a huge value.
    for (const StarParticle& star : g.m_stars) EXPECT_LT(star.t0 - g.m_frameCount, 60u);
    StarParticle& first = g.m_stars[0];
    while (first.state == 0) Tick();
    const uint32_t shown = g.m_frameCount;
    // The first star's x lies between 170 and 470, less 19, which is half the 38-pixel width of
    // star.kg.
    EXPECT_GE(first.x, 170 - 19);
    EXPECT_LT(first.x, 470 - 19);
    const SpriteSlot* sprite = g.GetSprite(1, first.sprite);
    EXPECT_EQ(sprite->alphaTo, 255);
    EXPECT_EQ(sprite->blend, 1);
    while (first.state != 0) Tick();
    EXPECT_EQ(g.m_frameCount - shown, 61u);  // 40 frames in, 20 out
    // After fading out, the star gets a new start within 60 frames.
    EXPECT_LT(first.t0 - g.m_frameCount, 60u);

    g.StopStarEffect();
    EXPECT_EQ(UsedSprites(1), 0);
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffect), 0);
}

TEST_F(EffectsTest, PetalsFallAndLeaveAtTheEdges) {
    CTessera& g = Game();
    // A full layer 0: only group A (layer 1) spawns.
    for (int i = 0; i < kSpriteSlotCount; ++i) g.AllocSprite(0, 0);
    ASSERT_TRUE(g.StartPetals(2));
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::OverlayEffect), 3);
    int removed = 0;
    for (int i = 0; i < 2000; ++i) {
        Tick();
        for (const PetalEmitter& e : g.m_petals[1]) EXPECT_FALSE(e.inUse);
        for (const PetalEmitter& e : g.m_petals[0]) {
            if (!e.inUse) continue;
            const SpriteSlot* s = g.GetSprite(1, e.sprite);
            ASSERT_NE(s, nullptr);
            // The casts turn negative positions into huge values, so one bound checks both edges.
            EXPECT_LE(static_cast<uint32_t>(s->xFrom), 1280u);
            EXPECT_LE(static_cast<uint32_t>(s->yFrom), 720u);
        }
        // At tick 1000, removed takes the number of layer 1 slots in use, which must be above 0.
        if (i == 1000) removed = UsedSprites(1);
    }
    EXPECT_GT(removed, 0);
    // Petals free their sprites as they leave, so layer 1 never holds more than one group.
    EXPECT_LE(UsedSprites(1), kPetalGroupSize);
    g.EndEffect();  // stops the petals even without a running effect
    EXPECT_FALSE(g.m_petalEffectOn);
    EXPECT_EQ(UsedSprites(1), 0);
    EXPECT_TRUE(g.m_textures[kPetalSlot].m_tiles.empty());
}

// The game tick steps the overlays and the running effect after the stage handler.
TEST_F(EffectsTest, TheGameTickStepsTheOverlaysAndTheEffect) {
    CTessera& g = Game();
    g.m_state.stage = kStageLogo;  // a stage whose handler does nothing here
    ASSERT_TRUE(g.StartPetals(0));
    // ProcessFrame steps the overlays as Tick does, and the petals show within 30 frames.
    for (int i = 0; i < 30 && UsedSprites(0) + UsedSprites(1) == 0; ++i) g.ProcessFrame();
    EXPECT_GT(UsedSprites(0) + UsedSprites(1), 0);
    g.StartCrossFade(3);
    int ticks = 0;
    for (; ticks < 100 && g.m_effect.active; ++ticks) g.ProcessFrame();
    EXPECT_EQ(ticks, 20);  // the update comes before the counter moves on
    g.WaitRenderIdle();
}

// The script's functions start and stop the overlays, effects and masks; each ends the pass.
TEST_F(EffectsTest, ScriptFunctionsStartAndStopOverlaysAndMasks) {
    struct Case {
        std::vector<std::array<int32_t, 3>> calls;  // function, B, A
        std::function<void(CTessera&)> check;
    };
    // Builds a check of the running effect's type and its first parameters.
    const auto effect = [](int32_t type, std::vector<int32_t> params) {
        return [type, params](CTessera& g) {
            ASSERT_TRUE(g.m_effect.active);
            EXPECT_EQ(g.m_effect.type, type);
            for (size_t i = 0; i < params.size(); ++i) EXPECT_EQ(g.m_effect.params[i], params[i]);
        };
    };
    // Function 21 turns the stars on and 22 off; 50 turns the petals on and 51 off; 52 starts the
    // wave. 56 and 58 start the special overlay with a period of 60 or 0; with types 100 and -1
    // they start nothing. 53 and 57 stop a running overlay, 59 starts the bullet, and 80, 83, 111,
    // 114 and 117 start the iris at B and A.
    const Case cases[] = {
        {{{21, 1, 0}}, [](CTessera& g) { EXPECT_TRUE(g.m_starEffectOn); }},
        {{{21, 1, 0}, {22, 0, 0}}, [](CTessera& g) { EXPECT_FALSE(g.m_starEffectOn); }},
        {{{50, 3, 0}},
         [](CTessera& g) {
             EXPECT_TRUE(g.m_petalEffectOn);
             EXPECT_EQ(g.m_state.flags[SysFlag::OverlayEffectParam], 0);  // always variant 0
         }},
        {{{50, 0, 0}, {51, 0, 0}}, [](CTessera& g) { EXPECT_FALSE(g.m_petalEffectOn); }},
        {{{52, 0, 0}}, effect(kEffectWave, {0})},
        {{{56, 3, 0}}, effect(kEffectSpecialOverlay, {3, 60})},
        {{{58, 3, 0}}, effect(kEffectSpecialOverlay, {3, 0})},
        {{{56, 100, 0}, {58, -1, 0}}, [](CTessera& g) { EXPECT_FALSE(g.m_effect.active); }},
        {{{56, 3, 0}, {53, 0, 0}},
         [](CTessera& g) {
             EXPECT_FALSE(g.m_effect.active);
             EXPECT_EQ(g.m_state.flags[SysFlag::OverlayEffect], kOverlayNone);
         }},
        {{{52, 0, 0}, {57, 0, 0}}, [](CTessera& g) { EXPECT_FALSE(g.m_effect.active); }},
        {{{59, 0, 0}}, effect(kEffectBullet, {})},
        {{{80, 640, 360}}, effect(kEffectIris, {0, 0, 640, 360})},
        {{{83, 100, 200}}, effect(kEffectIris, {3, 0, 100, 200})},
        {{{111, 5, 6}}, effect(kEffectIris, {1, 0, 5, 6})},
        {{{114, 7, 8}}, effect(kEffectIris, {0, 1, 7, 8})},
        {{{117, 9, 10}}, effect(kEffectIris, {3, 1, 9, 10})},
    };
    CTessera& g = Game();
    for (const Case& c : cases) {
        std::string name;
        for (const auto& call : c.calls) {
            name += std::to_string(call[0]) + " ";
            ExecutionPass pass;
            // Each call gets a fresh pass and must return false.
            EXPECT_FALSE(g.RunScriptFunction(call[0], call[1], call[2], pass)) << name;
        }
        SCOPED_TRACE(name);
        c.check(g);
        // EndEffect clears the case's effect and overlays before the next one.
        g.EndEffect();
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The overlays of play keep their own pictures: stars and petals run together with an aura
// over them, and neither the date change (which releases the screen sheets) nor a screen effect
// takes the aura's picture or its mask away.
TEST_F(EffectsTest, OverlaysOfPlayKeepTheirOwnPictures) {
    CTessera& g = Game();
    // Standing slot 0 is put under key 1, so each call with key 1 applies to it.
    g.m_standing[0].used = 1;
    g.m_standing[0].positionKey = 1;
    const auto width = [&](int slot) { return g.m_textures[slot].m_width; };
    ExecutionPass pass;
    for (int32_t function : {kEfStarsOn, kEfPetalsOn, kEfAuraOn})
        EXPECT_FALSE(g.RunScriptFunction(function, 1, 0, pass)) << function;
    EXPECT_TRUE(g.m_starEffectOn);
    EXPECT_TRUE(g.m_petalEffectOn);
    // 38, 24 and 20 are the widths of star.kg, kiaiyuge.kg and kiaiyuge_mask.kg in chip.fpk.
    EXPECT_EQ(width(kStarSlot), 38);
    EXPECT_EQ(width(kPetalSlot), 16);
    EXPECT_EQ(width(kAuraSlot), 24);
    EXPECT_EQ(width(kAuraMaskSlot), 20);

    g.SetStage(kStageAdv);
    g.m_state.display.bgCg = -1;  // no scene background or picture insert to put back
    g.m_state.display.kgSlot14 = -1;
    g.SetDateChange(902, 901);
    g.PushStage(kStageDateChange);
    // Setting the date-change step to 900 and dispatching again brings the stage back to ADV, as
    // the assert requires.
    g.DispatchStage();
    g.m_state.step[kStageDateChange] = 900;
    g.DispatchStage();
    ASSERT_EQ(g.m_state.stage, kStageAdv);
    // An effect started and ended after the date change must not take the aura slots either.
    g.StartCrossFade(2);
    g.EndEffect();
    EXPECT_EQ(width(kAuraSlot), 24);
    EXPECT_EQ(width(kAuraMaskSlot), 20);
    EXPECT_TRUE(m_boxes.empty());
}

// The aura's picture and mask are shared by every character with an aura: turning one aura off
// keeps them while another character still shows its aura; the last one off releases them.
TEST_F(EffectsTest, AuraPicturesStayWhileAnotherCharacterHasItsAura) {
    CTessera& g = Game();
    // Keys 1 to 3 name standing slots 0 to 2.
    for (int slot : {0, 1, 2}) {
        g.m_standing[slot].used = 1;
        g.m_standing[slot].positionKey = slot + 1;
    }
    // Loaded means both aura slots hold their 24- and 20-pixel pictures; released means both
    // widths are 0.
    const auto loaded = [&] {
        return g.m_textures[kAuraSlot].m_width == 24 && g.m_textures[kAuraMaskSlot].m_width == 20;
    };
    const auto released = [&] {
        return g.m_textures[kAuraSlot].m_width == 0 && g.m_textures[kAuraMaskSlot].m_width == 0;
    };
    ExecutionPass pass;
    auto call = [&](int32_t function, int32_t key) {
        EXPECT_FALSE(g.RunScriptFunction(function, key, 0, pass));
    };
    call(kEfAuraOn, 1);
    call(kEfAuraOn, 2);
    call(kEfAuraOff, 1);
    EXPECT_FALSE(g.m_standing[0].aura);
    EXPECT_TRUE(g.m_standing[1].aura);
    EXPECT_TRUE(loaded());
    // The last aura off releases them; the character without one does not keep them.
    call(kEfAuraOff, 2);
    EXPECT_TRUE(released());
    // An aura left on a slot no longer in use does not keep them either.
    call(kEfAuraOn, 1);
    call(kEfAuraOn, 3);
    // Slot 2 (key 3) still has its aura on but is no longer used, so turning key 1 off releases
    // the pictures.
    g.m_standing[2].used = 0;
    call(kEfAuraOff, 1);
    EXPECT_TRUE(released());
    EXPECT_TRUE(m_boxes.empty());
}

// Golden frames: the old picture (vertical bands) over the new one (horizontal stripes).
class EffectsGoldenTest : public EffectsTest {
protected:
    void ShowOld() {
        // The fixture's background is drawn and presented as the old picture.
        CreateBackground();
        DrawFrame(static_cast<int>(Game().m_frameCount));
    }
    void LoadNew() {
        // Surface 0 gets six bands of 120 rows, 720 in all, alternating two colours. The tests
        // call this after the effect has started.
        CDD9Surface& surface = Game().m_surfaces[0];
        IDirect3DDevice9* device = Game().m_d3d.m_device;
        for (int i = 0; i < 6; ++i) {
            RECT stripe = {0, 120 * i, 1280, 120 * (i + 1)};
            ASSERT_TRUE(SUCCEEDED(
                device->ColorFill(surface.m_surface, &stripe, i % 2 ? 0xFFE0C040u : 0xFF2040A0u)));
        }
    }
};

TEST_F(EffectsGoldenTest, CrossFadeMidwayGolden) {
    CTessera& g = Game();
    ShowOld();
    g.StartCrossFade(1);
    LoadNew();
    // Half of the 18-frame cross-fade.
    TickTo(9);
    ExpectGolden("effect_cross_fade", DrawFrame(static_cast<int>(g.m_frameCount)));
}

TEST_F(EffectsGoldenTest, MaskTransitionMidwayGolden) {
    CTessera& g = Game();
    ShowOld();
    g.StartMaskTransition(1, 1);
    LoadNew();
    // Thirty ticks into the mask transition.
    TickTo(30);
    ExpectGolden("effect_mask_transition", DrawFrame(static_cast<int>(g.m_frameCount)));
}

}  // namespace
