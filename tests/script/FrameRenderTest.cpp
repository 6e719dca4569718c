#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "engine/Cp932Literal.h"
#include "platform/Message.h"
#include "platform/Time.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/MovieWriter.h"

using frame_test::Frame;

namespace {

constexpr uint32_t kRgb = 0xFFFFFFu;

class FrameRenderTest : public frame_test::FrameTest {
protected:
    FrameRenderTest() {
        CreateBackground();
        std::vector<uint32_t> red(40 * 40, 0xFFFF0000u), green(40 * 40, 0xFF00FF00u);
        LoadTexture(1, red, 40, 40);
        LoadTexture(2, green, 40, 40);
    }

    // Both layers cover (20, 20): layer 0 in red, layer 1 in green.
    void PlaceSprites() {
        Game().SetSprite(0, Game().AllocSprite(0, 0), 1, 0, 0, nullptr);
        Game().SetSprite(1, Game().AllocSprite(1, 0), 2, 20, 20, nullptr);
    }

    // One tick's end of frame, then waits until that frame is presented.
    Frame Tick() {
        ++Game().m_frameCount;
        Game().BeginFrameRender();
        Game().WaitRenderIdle();
        Frame f;
        Game().m_d3d.m_device->GetPresentedFrame(&f.pixels, &f.width, &f.height);
        return f;
    }

    std::vector<std::string> m_boxes;
    ErrorBoxHandler m_previousBox =
        SetErrorBoxHandler([this](const char* text, const char*) { m_boxes.push_back(text); });
    ~FrameRenderTest() override { SetErrorBoxHandler(m_previousBox); }
};

}  // namespace

TEST_F(FrameRenderTest, DrawOrderAndDisplaySwitches) {
    PlaceSprites();
    struct Case {
        bool list0, list1;
        uint32_t at10, at30;  // colours at (10, 10) and (30, 30)
    } cases[] = {{true, true, 0xFF0000, 0x00FF00},
                 {true, false, 0xFF0000, 0xFF0000},
                 {false, true, 0x406080, 0x00FF00},
                 {false, false, 0x406080, 0x406080}};
    for (const Case& c : cases) {
        Game().ShowDrawList0(c.list0);
        Game().ShowDrawList1(c.list1);
        Frame f = Tick();
        EXPECT_EQ(f.At(10, 10) & kRgb, c.at10) << c.list0 << c.list1;
        EXPECT_EQ(f.At(30, 30) & kRgb, c.at30) << c.list0 << c.list1;
    }
    // Without the background the back buffer keeps what was last drawn into it.
    Game().ShowBackground(true);
    Game().m_displayFlags[5] = false;
    Game().ShowDrawList0(true);
    Game().ShowDrawList1(true);
    Frame f = Tick();
    Game().FreeSprite(0, 0);
    Game().FreeSprite(0, 1);
    Frame kept = Tick();
    EXPECT_EQ(kept.At(10, 10) & kRgb, f.At(10, 10) & kRgb);
    EXPECT_EQ(kept.At(30, 30) & kRgb, 0x00FF00u);
}

TEST_F(FrameRenderTest, BackgroundOffsetCutsAtTheScreenEdge) {
    Game().m_state.display.bgOffset[0] = -300;  // the first band (320 wide) shows 20 pixels
    Game().m_state.display.bgOffset[1] = 100;
    Frame f = Tick();
    EXPECT_EQ(f.At(10, 200) & kRgb, 0x406080u);
    EXPECT_EQ(f.At(30, 200) & kRgb, 0x603040u);
    EXPECT_EQ(f.At(979, 719) & kRgb, 0x808080u);
    EXPECT_EQ(f.At(980, 200) & kRgb, 0u);  // right of the shifted background
    EXPECT_EQ(f.At(10, 99) & kRgb, 0u);
}

// The viewport rectangle of the background fills the screen: (280, 100)-(680, 325) is enlarged
// 3.2 times, so the band edges at 320 and 640 land at 128 and 1152 and the white square at
// (300, 150) becomes 32 pixels wide at (64, 160). Copy method 1 gives the same picture.
TEST_F(FrameRenderTest, ViewportStretchesThePartOfTheBackgroundGolden) {
    IDirect3DDevice9* device = Game().m_d3d.m_device;
    const RECT square = {300, 150, 310, 160};
    ASSERT_TRUE(SUCCEEDED(device->ColorFill(Game().m_surfaces[0].m_surface, &square, 0xFFFFFFFFu)));
    ASSERT_TRUE(Game().m_surfaces[6].Create(&Game().m_d3d, 1280, 720, D3DFMT_X8R8G8B8, false));
    Game().SetViewport(280, 100, 680, 325);
    const Frame f = Tick();
    EXPECT_EQ(f.At(10, 10) & kRgb, 0x406080u);
    EXPECT_EQ(f.At(200, 10) & kRgb, 0x603040u);
    EXPECT_EQ(f.At(1270, 710) & kRgb, 0x305030u);
    EXPECT_EQ(f.At(80, 176) & kRgb, 0xFFFFFFu);
    EXPECT_NE(f.At(80, 200) & kRgb, 0xFFFFFFu);
    ExpectGolden("viewport_stretch", f);

    Game().m_settings.copymethod = 1;
    EXPECT_EQ(Tick().pixels, f.pixels);
    Game().m_settings.copymethod = 0;

    // Shifted right by 100: the right edge is pulled back to the screen and the source loses
    // 100 pixels, so the screen's part right of 100 shows (280, 100)-(580, 325).
    Game().m_state.display.bgOffset[0] = 100;
    const Frame shifted = Tick();
    EXPECT_EQ(shifted.At(110, 10) & kRgb, 0x406080u);
    EXPECT_EQ(shifted.At(1270, 10) & kRgb, 0x603040u);

    // Back to the whole screen: drawn unstretched again.
    Game().m_state.display.bgOffset[0] = 0;
    Game().SetViewport(0, 0, 1280, 720);
    EXPECT_EQ(Tick().At(200, 10) & kRgb, 0x406080u);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FrameRenderTest, FrameIsDroppedWhileThePreviousOneIsDrawn) {
    PlaceSprites();
    Game().m_frameCount = 10;
    Game().m_renderBusy = true;  // a render thread is still drawing frame 9
    Game().BeginFrameRender();
    EXPECT_EQ(Game().m_builtFrame, 0);  // nothing built, nothing queued
    EXPECT_TRUE(Game().m_drawList1.empty());
    Game().m_renderBusy = false;
    Game().m_frameCount = 11;
    Game().BeginFrameRender();
    Game().WaitRenderIdle();
    EXPECT_EQ(Game().m_builtFrame, 11);
    EXPECT_EQ(Game().m_renderFrame, 11);
    EXPECT_EQ(Game().m_drawList1.size(), 1u);

    // Suspended rendering and a lost device build nothing either.
    Game().SetRenderSuspended(true);
    Game().m_frameCount = 12;
    Game().BeginFrameRender();
    EXPECT_EQ(Game().m_builtFrame, 11);
    Game().SetRenderSuspended(false);
    Game().m_d3d.m_device->SetCooperativeLevelForTest(D3DERR_DEVICELOST);
    Game().BeginFrameRender();
    EXPECT_EQ(Game().m_builtFrame, 11);
    Game().m_d3d.m_device->SetCooperativeLevelForTest(D3D_OK);
    Game().BeginFrameRender();
    Game().WaitRenderIdle();
    EXPECT_EQ(Game().m_builtFrame, 12);
}

// The render thread is started with the first frame and draws every later one: no thread is
// started per frame.
TEST_F(FrameRenderTest, OneRenderThreadDrawsEveryFrame) {
    PlaceSprites();
    const Frame first = Tick();
    const uint64_t started = platform::Thread::StartedCount();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Tick().pixels, first.pixels);
    EXPECT_EQ(platform::Thread::StartedCount(), started);
}

TEST_F(FrameRenderTest, FontsAreMadeAgainAtTheNextFrame) {
    std::strcpy(Game().m_sysData.fontFace, "IPAGothic");
    g_fontChangePending = true;
    Tick();
    EXPECT_FALSE(g_fontChangePending);
    EXPECT_EQ(g_fontFace, CQnString("IPAGothic"));
    const int heights[6] = {12, 14, 28, 56, 11, 20};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Game().m_fonts[i].GetSize(), heights[i]) << i;
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FrameRenderTest, CaptureScreenCopiesTheLastFrame) {
    PlaceSprites();
    Frame shown = Tick();
    ASSERT_TRUE(Game().CaptureThumbnail());
    CDD9Texture& thumbnail = Game().m_textures[45];
    EXPECT_TRUE(thumbnail.m_width == 1280 || thumbnail.m_logicalWidth == 1280);
    ASSERT_TRUE(Game().m_d3d.BeginScene());
    Game().m_d3d.Clear();
    thumbnail.Draw(nullptr, nullptr, false);
    Game().m_d3d.EndScene();
    Game().m_d3d.Present();
    Frame copy;
    Game().m_d3d.m_device->GetPresentedFrame(&copy.pixels, &copy.width, &copy.height);
    graphics_test::ExpectSameFrame(shown, copy);
    EXPECT_FALSE(Game().CaptureScreen(70));
}

// The render thread draws while the main thread changes sprites and message pages every tick
// and, after waiting for it, replaces and frees the textures it draws. Run under
// ThreadSanitizer by CI.
TEST_F(FrameRenderTest, RenderProtocolUnderLoad) {
    std::vector<uint32_t> picture = graphics_test::MakePicture(32, 32);
    std::string archive = graphics_test::WriteArchive(
        m_dir, "load.fpk", {{"p.kg", graphics_test::EncodeKgPicture(picture, 32, 32)}});
    CreateFonts(false);
    const char* pages[] = {"[r:るび]文字[/]が$L描かれる"_sj, "二頁目の&heart;テキスト"_sj,
                           "$S小さい"_sj};
    Game().m_message.shown = 1;
    Game().m_message.frameShown = 1;
    int drawn = 0;
    int32_t lastBuilt = Game().m_builtFrame;
    for (int tick = 0; tick < 120; ++tick) {
        CTessera& g = Game();
        g.m_message.rubyTags.clear();
        g.SetMessageLine(tick % 4, pages[tick % 3]);
        g.SetSpeakerName(tick % 2 ? "話者"_sj : "");
        g.m_message.typedOut = tick % 2;
        g.m_message.charsShown = tick % 9;
        int slot = g.AllocSprite(tick % 2, 0);
        if (slot >= 0) g.SetSprite(tick % 2, slot, 3 + tick % 4, tick % 600, tick % 300, nullptr);
        int text = g.AllocSprite(1, 0);
        if (text >= 0) g.SetTextSprite(1, text, 2, 10, 600, "描画中"_sj);
        if (tick % 5 == 0) {
            g.WaitRenderIdle();
            CDD9Texture& texture = g.m_textures[3 + tick % 4];
            texture.Release();
            ASSERT_TRUE(texture.LoadKG(&g.m_d3d, "p.kg", archive.c_str(), false));
        }
        if (tick % 7 == 0) {
            g.WaitRenderIdle();
            g.m_textures[3 + (tick + 1) % 4].Release();
            for (int s = 0; s < kSpriteSlotCount; s += 2) g.FreeSprite(s, tick % 2);
        }
        if (tick % 11 == 0) g.FreeSprite(text, 1);
        ++g.m_frameCount;
        g.BeginFrameRender();
        if (g.m_builtFrame != lastBuilt) {
            ++drawn;
            lastBuilt = g.m_builtFrame;
        }
    }
    Game().WaitRenderIdle();
    EXPECT_GT(drawn, 0);
    Frame last;
    EXPECT_TRUE(Game().m_d3d.m_device->GetPresentedFrame(&last.pixels, &last.width, &last.height));
}

TEST_F(FrameRenderTest, ButtonsAboveOrBelowSpriteLayer1) {
    Game().SetSprite(1, Game().AllocSprite(1, 0), 2, 20, 20, nullptr);
    ButtonDef def{};
    def.id = 4;
    def.screen = {0, 0, 40, 40};
    def.texture[kLookNormal] = 1;
    def.source[kLookNormal] = {0, 0, 40, 40};
    ButtonDef stop = def;
    stop.id = -1;
    ButtonDef after = def;
    after.id = 5;
    CButtonManager& buttons = Game().m_buttons;
    buttons.Push("TEST");
    buttons.Add(&def);
    buttons.Add(&stop);  // the walk ends at the first negative id
    buttons.Add(&after);
    struct Case {
        int32_t position;
        bool enabled;
        std::vector<int> textures;  // of draw list 1, in order
        uint32_t at30;
    } cases[] = {{0, true, {2, 1}, 0xFF0000},
                 {1, true, {1, 2}, 0x00FF00},
                 {2, true, {2}, 0x00FF00},
                 {0, false, {2}, 0x00FF00}};
    for (const Case& c : cases) {
        buttons.Top().drawPosition = c.position;
        buttons.SetEnabled(c.enabled);
        Frame f = Tick();
        std::vector<int> textures;
        for (const DrawItem& item : Game().m_drawList1) textures.push_back(item.texture);
        EXPECT_EQ(textures, c.textures) << c.position;
        EXPECT_EQ(f.At(30, 30) & kRgb, c.at30) << c.position;
    }
    buttons.SetEnabled(true);
    buttons.Pop();
}

// The movie stage in each renderer mode and a looping movie CG behind the scene, with frames
// built and drawn on the render thread while the movies decode on their own threads.
TEST_F(FrameRenderTest, RenderProtocolWithMovies) {
    CTessera& g = Game();
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    tools::MovieSpec spec;
    spec.format = tools::MovieFormat::Mpeg;
    spec.frameColors.assign(8, 0x00FF00);
    std::vector<uint8_t> movie, background;
    ASSERT_TRUE(tools::WriteTestMovie(spec, movie));
    spec.format = tools::MovieFormat::Asf;
    spec.frameColors.assign(6, 0x0000FF);
    ASSERT_TRUE(tools::WriteTestMovie(spec, background));
    tools::FpkWriter archive;
    archive.Add("OP.MPG", movie);
    archive.Add("BG.WMV", background);
    ASSERT_TRUE(archive.WriteTo("movie.fpk"));
    ASSERT_NE(g.m_mainWnd.Create(nullptr, 1280, 720), nullptr);
    g.m_movieTable[0] = {"OP.MPG", kTableMovie, 0};
    g.m_cgTable[5] = {"BG.WMV", kTableMovieBg, 0};
    auto frameEnd = [&] {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&msg);
        ++g.m_frameCount;
        g.BeginFrameRender();
        platform::Sleep(4);
    };

    ASSERT_TRUE(g.LoadCG(5, 0));
    for (int tick = 0; tick < 60; ++tick) frameEnd();
    ASSERT_TRUE(g.LoadCG(GameState::kBlackScreen, 0));  // stops the movie CG
    EXPECT_FALSE(g.m_movieCgPlaying);

    struct Mode {
        uint8_t window, vmr9;
    };
    for (Mode mode : {Mode{0, 0}, Mode{1, 1}}) {  // grabbing renderer, then windowless
        g.m_settings.window = mode.window;
        g.m_settings.vmr9 = mode.vmr9;
        g.m_state.stage = kStageAdv;
        g.m_state.display.movie = 0;
        g.PushStage(kStageMovie);
        // The movie plays on its own clock: a minute at most, a loaded machine may take its time.
        const uint32_t start = platform::timeGetTime();
        while (g.m_state.stage == kStageMovie && platform::timeGetTime() - start < 60'000) {
            g.DispatchStage();
            frameEnd();
        }
        EXPECT_EQ(g.m_state.stage, kStageAdv) << "the movie did not end";
    }

    // Frames in a texture, drawn by the frame composition.
    g.m_video.SetRendererMode(CVMRVideo::kModeRenderless);
    ASSERT_TRUE(g.LoadVideo(0));
    g.m_fullScreenMovie = true;
    g.m_video.Play();
    for (int tick = 0; tick < 500 && g.m_video.IsPlaying(); ++tick) frameEnd();
    g.WaitRenderIdle();
    g.m_video.Release();
    g.m_fullScreenMovie = false;
    EXPECT_TRUE(FrameTest::m_boxes.empty());
    g.m_mainWnd.Destroy();
    std::filesystem::current_path(oldCwd);
}
