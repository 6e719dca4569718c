// Building and drawing one typical message frame on one core: the background, two sprite
// layers with 50 sprites, a four-line message page with ruby and 10 buttons with labels. And the
// main thread's tick where the game stands at its title, with the copy of the system data it
// keeps for the last words.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/CTessera.h"
#include "engine/CRegProfile.h"
#include "engine/Cp932Literal.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/d3d9/FramePresenter.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/dsound/DSound.h"
#include "tools/lib/DemoBuilder.h"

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
// words, with nothing changed since the one before, and with a flag of a bank changed since.
void BM_KeepSystemDataAtRest(benchmark::State& state) {
    auto game = std::make_unique<CTessera>();
    game->InitSystemData();
    for (auto _ : state) game->KeepSystemData();
}
BENCHMARK(BM_KeepSystemDataAtRest)->Unit(benchmark::kMicrosecond);

void BM_KeepSystemDataAfterAChange(benchmark::State& state) {
    auto game = std::make_unique<CTessera>();
    game->InitSystemData();
    int seen = 0;
    for (auto _ : state) {
        game->m_cgSeen[seen % kCgSeenCount] = 1;
        ++seen;
        game->KeepSystemData();
    }
}
BENCHMARK(BM_KeepSystemDataAfterAChange)->Unit(benchmark::kMicrosecond);

// Every flag of the largest bank set, as a load of the system data sets them.
void BM_SetCgSeenBank(benchmark::State& state) {
    auto game = std::make_unique<CTessera>();
    int value = 0;
    for (auto _ : state) {
        for (CMaskedInt& seen : game->m_cgSeen) seen = value;
        value ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * kCgSeenCount);
}
BENCHMARK(BM_SetCgSeenBank)->Unit(benchmark::kMicrosecond);

// The demo game standing at its title, started as the program starts it, on SDL's dummy drivers
// and an offline sound device, in a scratch home of its own.
class TitleSetup {
public:
    TitleSetup() {
        namespace fs = std::filesystem;
        std::string root = (fs::temp_directory_path() / "vx_title_bench_XXXXXX").string();
        if (!mkdtemp(root.data())) return;
        m_root = root;
        m_oldCwd = fs::current_path();
        const std::string game = m_root + "/game";
        for (const char* dir : {"/home", "/config", "/data", "/run"})
            fs::create_directories(m_root + dir);
        std::vector<std::string> written;
        std::string error;
        if (!tools::BuildDemoData(VX_SOURCE_DIR "/demo", game, written, error)) return;
        setenv("HOME", (m_root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        CRegProfile registry;
        if (!registry.Create("varentioEx demo") ||
            !registry.SetString("Install folder", game.c_str()))
            return;
        registry.Close();
        fs::current_path(game);
        platform::SetDesktopSizeForTest(1920, 1080);
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        platform::SetDirectSoundOffline(true);
        // A box would wait for a player who is not there.
        platform::SetMessageBoxHookForTest(
            [](std::string_view, std::string_view, UINT) { return platform::IDOK; });
        m_game = std::make_unique<CTessera>();
        m_started = m_game->Init(platform::GetModuleHandleA(nullptr), nullptr, "",
                                 platform::SW_SHOWDEFAULT);
        if (!m_started) return;
        m_game->m_sysData.mute[kSoundMaster] = 1;
        constexpr int kMostTicks = 3000;
        for (int i = 0; i < kMostTicks && m_game->m_state.stage != kStageTitle; ++i) Tick(true);
        // Its pictures fade in.
        constexpr int kSettleTicks = 300;
        for (int i = 0; i < kSettleTicks; ++i) Tick(true);
        ok = m_game->m_state.stage == kStageTitle;
    }
    ~TitleSetup() {
        if (m_started) {
            m_game->WaitRenderIdle();
            m_game->ReleaseDeviceResources();
            m_game->m_mainWnd.Destroy();
        }
        m_game.reset();
        platform::SetMessageBoxHookForTest({});
        platform::SetDesktopSizeForTest(0, 0);
        SetD3D9TestAdapters({});
        platform::SetDirectSoundOffline(false);
        if (!m_root.empty()) {
            std::error_code ec;
            std::filesystem::current_path(m_oldCwd, ec);
            std::filesystem::remove_all(m_root, ec);
        }
    }
    TitleSetup(const TitleSetup&) = delete;
    TitleSetup& operator=(const TitleSetup&) = delete;

    // A tick as the main loop runs it: the frames the render thread finished shown, the queue
    // emptied, the game tick, then (with `keep`) the copy for the last words.
    void Tick(bool keep) {
        PresentPendingFrames();
        while (m_game->PeekAndPump()) {
        }
        m_game->ProcessFrame();
        if (keep) m_game->KeepSystemData();
    }
    CTessera& Game() { return *m_game; }

    bool ok = false;

private:
    std::string m_root;
    std::filesystem::path m_oldCwd;
    std::unique_ptr<CTessera> m_game;
    bool m_started = false;
};

// The main thread's time for a tick at the title, where nothing changes, with the copy for the
// last words (1) and without it (0). The frame the tick hands to the render thread is drawn
// between two ticks, outside the time, as it is within the 16 ms between two ticks.
void BM_TitleTick(benchmark::State& state) {
    TitleSetup setup;
    if (!setup.ok) {
        state.SkipWithError("the demo game did not come to its title");
        return;
    }
    const bool keep = state.range(0) != 0;
    const uint64_t changes = CMaskedInt::Changes();
    for (auto _ : state) {
        setup.Tick(keep);
        state.PauseTiming();
        setup.Game().WaitRenderIdle();
        state.ResumeTiming();
    }
    // At rest: no cell of the banks was assigned, so the copy took the header alone.
    state.counters["cell changes"] = static_cast<double>(CMaskedInt::Changes() - changes);
}
BENCHMARK(BM_TitleTick)->ArgName("copy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
