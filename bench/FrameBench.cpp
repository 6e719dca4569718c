// Building and drawing one typical message frame on one core: the background, two sprite
// layers with 50 sprites, a four-line message page with ruby and 10 buttons with labels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "platform/d3d9/IDirect3D9.h"

namespace {

// A texture of w x h pixels in a soft pattern with partial alpha.
bool FillPattern(CTessera& game, int slot, int w, int h, uint32_t alpha) {
    CDD9Texture& texture = game.m_textures[slot];
    if (!texture.Create(&game.m_d3d, w, h, true, false, D3DFMT_UNKNOWN)) return false;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / w), g = static_cast<uint32_t>(y * 255 / h);
            pixels[static_cast<size_t>(y) * w + x] = alpha << 24 | r << 16 | g << 8 | 0x80;
        }
    }
    for (const CDD9Texture::_TILE& tile : texture.m_tiles) {
        ImageRect image{w, h, pixels.data(), tile.placement};
        if (!UploadImageRect(texture.m_device, tile.color, tile.alpha, image)) return false;
    }
    return true;
}

struct FrameSetup {
    FrameSetup() : game(std::make_unique<CTessera>()) {
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        CTessera& g = *game;
        g.m_d3d.SetMode(1280, 720, D3DFMT_X8R8G8B8);
        g.m_d3d.m_managedPool = true;
        ok = g.m_d3d.EnumerateAdapters() > 0 && g.m_d3d.CreateDevice(0, true, 0);
        std::strcpy(g.m_sysData.fontFace, "IPAGothic");
        g.m_sysData.fontAntialias = 1;
        g.m_sysData.fontEdge = 1;
        g.m_sysData.fontShadow = 1;
        g.m_sysData.windowOpacity = 85;
        ok = ok && g.RecreateFonts();
        ok = ok && g.m_surfaces[0].Create(&g.m_d3d, 1280, 720, D3DFMT_X8R8G8B8, false) &&
             g.m_surfaces[0].Fill(0x406080, 0);
        ok = ok && FillPattern(g, 5, 1024, 1024, 0xE0) && FillPattern(g, 1, 128, 96, 0xC0) &&
             FillPattern(g, 2, 64, 64, 0xFF) && FillPattern(g, 3, 200, 60, 0xFF) &&
             FillPattern(g, 4, 200, 60, 0xA0);
        for (bool& on : g.m_displayFlags) on = true;

        // 50 sprites: 25 in each layer, some moving, fading or turning.
        for (int i = 0; i < 50; ++i) {
            int layer = i % 2;
            int slot = g.AllocSprite(layer, 0);
            g.SetSprite(layer, slot, 1 + i % 2, 40 + (i * 97) % 1100, 30 + (i * 53) % 600, nullptr);
            SpriteSlot& s = *g.GetSprite(layer, slot);
            s.startFrame = 0;
            s.endFrame = 100;
            s.animFlags = i % 3 == 0 ? (kSpriteAnimX | kSpriteAnimAlpha) : 0;
            s.xTo = s.xFrom + 60;
            s.alphaTo = 64;
        }

        // The page: a speaker, four lines with ruby and an inline picture keyword.
        g.ResetMessageWindowLayout();
        g.SetSpeakerName("春香"_sj);
        const char* lines[] = {
            "[r:はる]春[/]の[r:ひ]日[/]の午後、公園のベンチに座って空を見上げた。"_sj,
            "風が[r:こずえ]梢[/]を揺らし、どこからか鳥の声が聞こえてくる。"_sj,
            "「ねえ、今日はどこへ行こうか」と彼女は笑った。"_sj,
            "答える前に、もう一度だけ空を見た。"_sj};
        for (int i = 0; i < 4; ++i) g.SetMessageLine(i, lines[i]);
        g.m_message.shown = 1;
        g.m_message.typedOut = 1;
        g.m_message.edgeColor = 0x0B0B38;

        // 10 buttons with labels, one of them hovered.
        g.m_buttons.Push("BENCH");
        for (int i = 0; i < 10; ++i) {
            ButtonDef def{};
            def.id = i;
            def.screen = {1060, 40 + 62 * i, 1260, 100 + 62 * i};
            def.texture[kLookNormal] = 3;
            def.texture[kLookHover] = 4;
            def.texture[kLookPressed] = 4;
            for (ButtonRect& r : def.source) r = {0, 0, 200, 60};
            g.m_buttons.Add(&def);
            ButtonItem* item = g.m_buttons.Find(i);
            item->text = "ボタン"_sj;
            if (i == 3) item->state = kButtonHover;
        }
    }
    ~FrameSetup() {
        game.reset();
        SetD3D9TestAdapters({});
    }
    std::unique_ptr<CTessera> game;
    bool ok = false;
};

bool Ready(const FrameSetup& setup, benchmark::State& state) {
    if (!setup.ok) state.SkipWithError("no device, font or picture");
    return setup.ok;
}

// The background written anew, as by a page that changes it: the device then composes the
// whole frame instead of leaving a repeated one as it is.
void TouchBackground(CTessera& game) {
    CDD9Surface& background = game.m_surfaces[0];
    if (background.Lock(nullptr, 0)) background.Unlock();
}

void BM_TypicalMessageFrame(benchmark::State& state) {
    FrameSetup setup;
    if (!Ready(setup, state)) return;
    CTessera& g = *setup.game;
    int frame = 50;
    for (auto _ : state) {
        TouchBackground(g);
        g.m_builtFrame = frame;
        g.BuildFrame();
        g.RenderFrame(frame);
    }
}
BENCHMARK(BM_TypicalMessageFrame)->Unit(benchmark::kMillisecond);

// The main thread's share: the snapshot alone.
void BM_BuildTypicalFrame(benchmark::State& state) {
    FrameSetup setup;
    if (!Ready(setup, state)) return;
    CTessera& g = *setup.game;
    g.m_builtFrame = 50;
    for (auto _ : state) benchmark::DoNotOptimize(g.BuildFrame());
}
BENCHMARK(BM_BuildTypicalFrame)->Unit(benchmark::kMicrosecond);

// The main thread's other share of every tick: the copy of the system data kept for the last
// words.
void BM_KeepSystemData(benchmark::State& state) {
    auto game = std::make_unique<CTessera>();
    game->InitSystemData();
    for (auto _ : state) game->KeepSystemData();
}
BENCHMARK(BM_KeepSystemData)->Unit(benchmark::kMicrosecond);

// The same frame with plain text (no outline, no shadow), to show what the edged text costs.
void BM_TypicalMessageFramePlainText(benchmark::State& state) {
    FrameSetup setup;
    if (!Ready(setup, state)) return;
    CTessera& g = *setup.game;
    g.m_sysData.fontEdge = 0;
    g.m_sysData.fontShadow = 0;
    g.m_message.edgeColor = 0;
    for (auto _ : state) {
        TouchBackground(g);
        g.m_builtFrame = 50;
        g.BuildFrame();
        g.RenderFrame(50);
    }
}
BENCHMARK(BM_TypicalMessageFramePlainText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
