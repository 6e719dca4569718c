// The demo game played inside the test process: built once per suite from the repository's
// demo/ folder, installed fresh for each play, and driven by SDL events at the game's own
// window, one game tick at a time, as the main loop runs them.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameRunFixture.h"
#include "core/GameStage.h"
#include "engine/Random.h"
#include "platform/d3d9/FramePresenter.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "script/AdvStep.h"
#include "tools/lib/DemoBuilder.h"

class DemoPlayTest : public GameRunTest {
public:
    static std::filesystem::path RepoRoot() { return VX_SOURCE_DIR; }

protected:
    static constexpr char kDemoRegistryKey[] = "varentioEx demo";  // REGISTRY of id.ddf
    static constexpr int kSettleTicks = 30;  // after a stage is reached, fades and typing settle
    static constexpr int kQueryInputStep = 500;
    // The date change screen's date has faded in; the cut-in's banners and pictures stand.
    static constexpr int kDateFadeTicks = 150;
    static constexpr int kCutInTicks = 100;

    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "vx_demo_play_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_demo = pattern;
        std::vector<std::string> written;
        std::string error;
        s_built = tools::BuildDemoData((RepoRoot() / "demo").string(), s_demo, written, error);
        ASSERT_TRUE(s_built) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(s_demo, ec);
    }

    void SetUp() override {
        GameRunTest::SetUp();
        ASSERT_TRUE(s_built);
    }
    void TearDown() override {
        m_game.reset();
        GameRunTest::TearDown();
    }

    // A fresh install of the demo and fresh user folders: every play starts the same.
    void FreshInstall() {
        namespace fs = std::filesystem;
        m_game.reset();
        fs::current_path(m_root);
        for (const char* dir : {"/game", "/home", "/config", "/data", "/run"}) {
            fs::remove_all(m_root + dir);
            fs::create_directories(m_root + dir);
        }
        fs::copy(s_demo, m_gameDir, fs::copy_options::recursive);
        CRegProfile registry;
        ASSERT_TRUE(registry.Create(kDemoRegistryKey));
        ASSERT_TRUE(registry.SetString("Install folder", m_gameDir.c_str()));
        registry.Close();
        fs::current_path(m_gameDir);
        platform::SetDesktopSizeForTest(1920, 1080);
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        platform::SetDirectSoundOffline(true);
        m_boxes.clear();
        m_ticks = 0;
        m_pointerX = m_pointerY = 0;
    }

    // Starts the game on the fresh install. The sound is muted, since sounds play on the sound
    // card's clock and waits for their end would make a play depend on the machine's timing;
    // the random numbers the effects draw from are seeded.
    void StartGame() {
        m_game = std::make_unique<CTessera>();
        ASSERT_TRUE(m_game->Init(platform::GetModuleHandleA(nullptr), nullptr, "",
                                 platform::SW_SHOWDEFAULT));
        m_game->m_sysData.mute[kSoundMaster] = 1;
        SeedRandom(12345);
        // The pointer starts in the corner of this window, not where a game run earlier in the
        // process left it.
        MoveTo(0, 0);
    }

    // ---- Input: SDL events at the game window, then the game tick -------------------------
    uint32_t WindowId() { return SDL_GetWindowID(GetSdlWindow(m_game->m_mainWnd.GetHwnd())); }
    void Push(SDL_Event e) { SDL_PushEvent(&e); }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = code;
        Push(e);
    }
    void MoveTo(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = x - m_pointerX;
        e.motion.yrel = y - m_pointerY;
        m_pointerX = x;
        m_pointerY = y;
        Push(e);
    }
    void MouseButton(bool down, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.x = m_pointerX;
        e.button.y = m_pointerY;
        Push(e);
    }

    // One game tick as the main loop runs it; the frame is finished before the next.
    void Tick() {
        while (m_game->PeekAndPump()) {
        }
        if (m_game->IsQuitting()) return;
        m_game->ProcessFrame();
        m_game->WaitRenderIdle();
        PresentPendingFrames();
        ++m_ticks;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    // Ticks until the condition holds; false after `limit` ticks.
    template <class Condition>
    bool RunUntil(Condition condition, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            Tick();
        }
        return condition();
    }
    bool RunToStage(int32_t stage, int limit = 2000) {
        return RunUntil([&] { return Stage() == stage; }, limit);
    }
    void Click(int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
        MoveTo(x, y);
        Tick();
        MouseButton(true, button);
        Tick();
        MouseButton(false, button);
        Tick();
    }
    void RightClick() { Click(m_pointerX, m_pointerY, SDL_BUTTON_RIGHT); }
    void ClickButton(int id) {
        const ButtonItem* b = m_game->m_buttons.Find(id);
        ASSERT_EQ(b->id, id) << "no button " << id << " in " << m_game->m_buttons.Top().name;
        Click(b->screen.left + 2, b->screen.top + 2);
    }
    // The pointer over a button, without a click.
    void HoverButton(int id) {
        const ButtonItem* b = m_game->m_buttons.Find(id);
        ASSERT_EQ(b->id, id) << "no button " << id << " in " << m_game->m_buttons.Top().name;
        MoveTo(b->screen.left + 2, b->screen.top + 2);
        Tick();
    }
    bool HasButton(int id) const { return m_game->m_buttons.Find(id)->id == id; }
    void PressKey(SDL_Scancode code) {
        Key(code, true);
        Tick();
        Key(code, false);
        Tick();
    }
    // Until the query waits for its answer, and a little longer for its picture to settle.
    bool WaitForQuery() {
        if (!RunUntil(
                [&] { return Stage() == kStageQuery && Step(kStageQuery) == kQueryInputStep; }))
            return false;
        Ticks(kSettleTicks);
        return true;
    }
    bool WaitForPage() {
        return RunUntil([&] { return Stage() != kStageAdv || Step(kStageAdv) == kAdvStepInput; });
    }
    // Through the ending to its next stop: the date change screen ready for its click, the
    // cut-in (unless it was seen already), a page waiting for its click, or another stage. The
    // picture insert plays out over its own stage on the way.
    bool RunToEndingStop(bool cutInSeen) {
        return RunUntil([&] {
            if (Stage() == kStageDateChange) return Step(kStageDateChange) == 100;
            if (Stage() == kStageAdv && Step(kStageAdv) == kAdvStepCutIn) return !cutInSeen;
            return Stage() != kStagePictureInsert &&
                   (Stage() != kStageAdv || Step(kStageAdv) == kAdvStepInput);
        });
    }

    int32_t Stage() const { return m_game->m_state.stage; }
    int32_t Step(int stage) const { return m_game->m_state.step[stage]; }
    std::string Speaker() const { return m_game->m_message.speaker.GetString(); }
    std::string Line(int i) const { return m_game->m_message.lines[i].GetString(); }

    // The frame shown now, 1280 x 720 A8R8G8B8 pixels.
    std::vector<uint32_t> PresentedFrame() {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(m_game->m_d3d.m_device->GetPresentedFrame(&pixels, &width, &height));
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 720);
        if (width != 1280 || height != 720) pixels.assign(1280 * 720, 0);
        return pixels;
    }

    static inline std::string s_demo;
    static inline bool s_built = false;
    std::unique_ptr<CTessera> m_game;
    int m_ticks = 0;
    int m_pointerX = 0;
    int m_pointerY = 0;
};
