// The main window's messages and the screen-mode switch that re-creates the device and every
// object bound to it from its load recipe.
#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"
#include "platform/Message.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// Fixture with a 1280 x 720 main window on a desktop faked as 1920 x 1080, game state reset, both
// screen modes marked available and adapter 0 chosen for both.
class MainWindowTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Set before Create so the window is sized and clamped against this desktop; TearDown
        // clears it again so later tests do not inherit it.
        SetDesktopSizeForTest(1920, 1080);
        m_hwnd = m_game->m_mainWnd.Create(nullptr, 1280, 720);
        ASSERT_NE(m_hwnd, nullptr);
        m_game->ResetGameState();
        Settings& s = m_game->m_settings;
        // The mode test clears entry 1 to make a switch with all three flags false fail.
        s.modeAvailable[0] = s.modeAvailable[1] = 1;
        s.windowAdapter = s.fullAdapter = 0;
    }
    void TearDown() override {
        m_game->m_mainWnd.Destroy();
        MSG msg;
        // Drains anything still queued so that messages posted during one test never reach the
        // next.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        SetDesktopSizeForTest(0, 0);
        ResourceTest::TearDown();
    }
    // SendMessageA runs the window procedure before returning, so game state can be checked on the
    // very next line.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(m_hwnd, message, wParam, lParam);
    }
    // Bit 0 of the device's scale flags, which these tests read as the scaled mode being on.
    bool Scaled() const { return (m_game->m_d3d.m_scaleFlags & 1) != 0; }

    HWND m_hwnd = nullptr;
};

// Every object is loaded once from a file or created blank, and the mode switch must rebuild each
// of them on the new device.
TEST_F(MainWindowTest, AModeChangeRebuildsTheDeviceAndEveryObjectFromItsRecipe) {
    Archive("chip.fpk", {{"parts.kg", Kg(16, 8, 0xFF112233)}, {"BG.BMP", Png(8, 8, 0xFF445566)}});
    Archive("kg.fpk", {{"CH1.KG", Kg(8, 8, 0xFF00FF00)}});
    m_game->m_kgCache.SetArchives("kg.fpk", "");
    CTessera& game = *m_game;
    ASSERT_TRUE(game.LoadChip("parts.kg", 5, nullptr));
    ASSERT_TRUE(game.LoadBackgroundImage("BG.BMP", nullptr));
    ASSERT_TRUE(game.m_textures[33].Create(&game.m_d3d, 1280, 720, false, false, D3DFMT_UNKNOWN));
    ASSERT_TRUE(game.m_kgCache.Load(3, "CH1.KG"));
    ASSERT_TRUE(game.m_fonts[0].Create(&game.m_d3d, "ＭＳ ゴシック"_sj, 28, true));
    game.m_cursorIndex = 1;

    ASSERT_TRUE(game.ChangeScreenMode(true, true, false));
    EXPECT_TRUE(game.m_d3d.m_created);
    EXPECT_TRUE(Scaled());
    EXPECT_EQ(game.m_settings.window, 1);
    EXPECT_EQ(game.m_textures[5].m_width, 16);
    EXPECT_FALSE(game.m_textures[5].m_tiles.empty());
    EXPECT_FALSE(game.m_textures[33].m_tiles.empty());
    ASSERT_TRUE(game.m_surfaces[0].Lock(nullptr, 0));
    // The alpha byte is masked off: the pixel must be BG.BMP's colour, so the surface was reloaded
    // from its file rather than left blank.
    EXPECT_EQ(*static_cast<uint32_t*>(game.m_surfaces[0].m_lockBits) & 0xFFFFFF, 0x445566u);
    game.m_surfaces[0].Unlock();
    EXPECT_TRUE(game.m_kgCache.IsInUse(3));
    EXPECT_FALSE(game.m_kgCache.Get("CH1.KG")->m_tiles.empty());
    EXPECT_NE(game.m_fonts[0].GetFont(), nullptr);
    EXPECT_EQ(game.m_cursorIndex, 0);

    // Scaled again is refused unless forced; an unavailable mode is refused and changes nothing.
    EXPECT_FALSE(game.ChangeScreenMode(true, true, false));
    // The third argument forces the switch even when the scaled mode is already on.
    EXPECT_TRUE(game.ChangeScreenMode(true, true, true));
    game.m_settings.modeAvailable[1] = 0;
    // A refused switch must leave the old device created and windowed.
    EXPECT_FALSE(game.ChangeScreenMode(false, false, false));
    EXPECT_TRUE(game.m_d3d.m_created);
    EXPECT_TRUE(game.m_d3d.m_windowed);
    game.m_settings.modeAvailable[1] = 1;
    ASSERT_TRUE(game.ChangeScreenMode(false, false, false));
    EXPECT_FALSE(game.m_d3d.m_windowed);
    EXPECT_EQ(game.m_settings.window, 0);
    EXPECT_FALSE(game.m_textures[5].m_tiles.empty());
    // No message box was shown anywhere in the sequence.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MainWindowTest, AltEnterAndMaximiseSwitchModesOutsideTheLockedStages) {
    CTessera& game = *m_game;
    const LPARAM alt = kKeyAltDown;
    // In each of these stages both Alt+Enter and maximise are swallowed (return 0) and the mode
    // stays 0.
    for (int32_t stage : {kStageConfig, kStagePopup, kStageQuery, kStageMinimize, kStageMovie}) {
        SCOPED_TRACE(stage);
        game.m_state.stage = stage;
        EXPECT_EQ(Send(WM_SYSCHAR, VK_RETURN, alt), 0);
        EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MAXIMIZE), 0);
        EXPECT_EQ(game.m_sysData.screenMode, 0);
        EXPECT_FALSE(Scaled());
    }
    game.m_state.stage = kStageMovieCG;  // unlike the mode key, Alt+Enter works here
    Send(WM_SYSCHAR, VK_RETURN, alt);
    EXPECT_EQ(game.m_sysData.screenMode, 2);
    EXPECT_TRUE(Scaled());
    game.m_state.stage = kStageAdv;
    Send(WM_SYSCHAR, VK_RETURN, 0);  // Enter without Alt
    EXPECT_EQ(game.m_sysData.screenMode, 2);
    // Alt+Enter toggles: from mode 2 it goes back to 0 and clears the scale mode too.
    Send(WM_SYSCHAR, VK_RETURN, alt);
    EXPECT_EQ(game.m_sysData.screenMode, 0);
    EXPECT_EQ(game.m_sysData.scaleMode, 0);
    EXPECT_FALSE(Scaled());
    // The low four bits of a WM_SYSCOMMAND wParam belong to the system, so the handler must match
    // SC_MAXIMIZE with them set.
    Send(WM_SYSCOMMAND, SC_MAXIMIZE | 2);
    EXPECT_EQ(game.m_sysData.screenMode, 2);
    EXPECT_TRUE(Scaled());
    EXPECT_EQ(game.m_settings.window, 1);
}

TEST_F(MainWindowTest, ClosingEntersTheExitSequenceOnceAndCommandsQueueUntilRebuilt) {
    CTessera& game = *m_game;
    game.m_state.stage = kStageQuery;
    Send(WM_CLOSE);
    EXPECT_EQ(game.m_state.stage, kStageQuery);
    game.m_state.stage = kStageAdv;
    // The second close changes nothing: the stage stack still holds kStageAdv once.
    Send(WM_CLOSE);
    Send(WM_CLOSE);
    EXPECT_EQ(game.m_state.stage, kStageExit);
    EXPECT_EQ(game.m_state.step[kStageExit], kExitStepAsk);
    EXPECT_EQ(game.m_state.stageStack, std::vector<int32_t>{kStageAdv});
    EXPECT_TRUE(IsWindow(m_hwnd));

    // Commands come back in arrival order, 200 then 202; after UpdateTaskbarButtons the queue
    // reads 0.
    for (int id : {200, 202, 201}) Send(WM_COMMAND, static_cast<WPARAM>(id) | 0x10000);
    EXPECT_EQ(PopWindowCommand(), 200);
    EXPECT_EQ(PopWindowCommand(), 202);
    game.UpdateTaskbarButtons();
    EXPECT_EQ(PopWindowCommand(), 0);
    Send(WM_COMMAND, 200);
    // A plain command and the taskbar-button message both leave the queue empty.
    EXPECT_EQ(Send(game.m_taskbarButtonMsg), 0);
    EXPECT_EQ(PopWindowCommand(), 0);
}

TEST_F(MainWindowTest, DraggingKeepsTheScaledWindowAtTheOriginAndHonoursTheMoveLimit) {
    CTessera& game = *m_game;
    // Returns the rectangle as the WM_MOVING handler rewrote it in place.
    auto drag = [&](RECT rect) {
        Send(WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
        return std::vector<int32_t>{rect.left, rect.top, rect.right, rect.bottom};
    };
    game.m_sysData.screenMode = 2;
    EXPECT_EQ(drag({30, 40, 1310, 760}), (std::vector<int32_t>{0, 0, 1280, 720}));
    game.m_sysData.screenMode = 0;
    EXPECT_EQ(drag({-30, 500, 1250, 1220}), (std::vector<int32_t>{-30, 500, 1250, 1220}));
    game.m_mainWnd.m_moveLimit = 1;
    // Clamped to the 1920 x 1080 desktop with the size kept: left -30 becomes 0, and bottom 1220
    // becomes 1080, so top is 1080 - 720 = 360.
    EXPECT_EQ(drag({-30, 500, 1250, 1220}), (std::vector<int32_t>{0, 360, 1280, 1080}));
    // Right 1980 becomes 1920, so left is 1920 - 1280 = 640; top -5 becomes 0, so bottom is 720.
    EXPECT_EQ(drag({700, -5, 1980, 715}), (std::vector<int32_t>{640, 0, 1920, 720}));
}

}  // namespace
