// The whole game object inside the test process: start-up on a small data folder, the main
// loop on the 16 ms tick and the exit through the exit stage.
#include <SDL.h>

#include <atomic>
#include <thread>

#include "GameRunFixture.h"
#include "engine/Cp932Literal.h"
#include "platform/StagedFile.h"
#include "platform/Time.h"
#include "script/Calendar.h"

using namespace platform;

namespace {

class GameLoopTest : public GameRunTest {
protected:
    // A close request from outside after `ms`, as the desktop sends it.
    static std::thread CloseAfter(uint32_t ms) {
        return std::thread([ms] {
            Sleep(ms);
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
    }
};

TEST_F(GameLoopTest, RunsTicksAndEndsThroughTheExitStageOnAClose) {
    WriteData({.iniText = "[general]\r\n"});
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    // Long enough for start-up and the first tick even on a loaded machine under a sanitizer.
    std::thread closer = CloseAfter(1500);
    const uint32_t start = timeGetTime();
    const int result = game->Run(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT);
    const uint32_t elapsed = timeGetTime() - start;
    closer.join();

    EXPECT_EQ(result, 0);
    // At most one tick per 16 ms period.
    EXPECT_GE(game->m_frameCount, 3u);
    EXPECT_LE(game->m_frameCount, elapsed / 16 + 2);
    // Start became the logo stage, which the close left for the exit stage; it ran to its end.
    EXPECT_EQ(game->m_state.stage, kStageExit);
    EXPECT_EQ(game->m_state.step[kStageExit], kExitStepDone);
    EXPECT_EQ(game->m_state.stageStack, std::vector<int32_t>{kStageLogo});
    EXPECT_TRUE(g_quitRequested);
    EXPECT_EQ(game->m_timerId, 0u);
    EXPECT_FALSE(game->m_d3d.m_created);
    EXPECT_FALSE(IsWindow(game->m_mainWnd.GetHwnd()));
    // The window fitted the desktop: no scaled mode, the window mode stays.
    EXPECT_EQ(game->m_sysData.screenMode, 0);
    for (const std::string& box : m_boxes) EXPECT_NE(box.rfind("警告|"_sj, 0), 0u) << box;
    EXPECT_NE(IniText().find("window=true"), std::string::npos) << IniText();
    EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "/system.dat"));
}

TEST_F(GameLoopTest, ATickThatTakesLongerIsFollowedByOneTickNotACatchUp) {
    WriteData();
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    // An undefined stage shows a box on every tick; here each box takes 50 ms.
    int slowTicks = 0;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view, UINT) {
        if (text.rfind("Undefined GAMESTAGE : 0 : 0", 0) == 0) {
            ++slowTicks;
            Sleep(50);
        }
        return IDOK;
    });
    game->m_state.stage = 0;
    std::thread closer = CloseAfter(600);
    const uint32_t start = timeGetTime();
    game->RunMainLoop();
    const uint32_t elapsed = timeGetTime() - start;
    closer.join();
    EXPECT_EQ(game->Exit(), 0);

    // Three periods pass during each slow tick; they give one further tick, not three.
    EXPECT_GE(slowTicks, 3);
    EXPECT_LE(static_cast<uint32_t>(slowTicks), elapsed / 50 + 1);
    EXPECT_EQ(game->m_state.stageStack, std::vector<int32_t>{0});
    EXPECT_EQ(game->m_state.step[kStageExit], kExitStepDone);
}

TEST_F(GameLoopTest, StartUpClearsTheEffectAndTheCalendarDisplayLeftByAnEarlierGame) {
    WriteData();
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    game->m_effect.active = true;
    game->m_effect.sprites[0] = 3;
    g_calendarHud.sprite[0] = 7;
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    EXPECT_FALSE(game->m_effect.active);
    EXPECT_EQ(game->m_effect.sprites[0], -1);
    EXPECT_EQ(g_calendarHud.sprite[0], -1);
    game->ReleaseDeviceResources();
    game->m_mainWnd.Destroy();
}

// After a kill: start-up removes the temporary files the killed writes left (not those of a
// writer still at work), and the quick-save ring follows the newest quick save on disk, which
// the system.dat written before it does not know of.
TEST_F(GameLoopTest, StartUpRemovesWhatAKillLeftAndTheRingFollowsTheSlots) {
    WriteData();
    const std::string save = SaveFolder();
    std::filesystem::create_directories(save);
    {
        auto before = std::make_unique<CTessera>();
        before->m_settings.installFolder = m_gameDir.c_str();
        before->m_settings.saveFolder = save.c_str();
        before->m_settings.ddfTitle = "VARENTIOEX";
        before->m_settings.ddfMode = "RETAIN";
        before->InitSystemData();
        before->m_sysData.quickSaveRing = 0;
        ASSERT_TRUE(before->SaveSystemData());
        for (int slot : {152, 153}) {
            SaveRecord r;
            before->RecordPlayState(r);
            r.time = {2001, 3, 3, 14, 10, static_cast<uint16_t>(slot - 150), 0, 0};
            ASSERT_TRUE(before->WriteSaveRecord(slot, r, nullptr));
        }
    }
    const std::vector<std::string> stale = {save + "/.system.dat.vxtmp-AbC123",
                                            save + "/.gamesave.sav.vxtmp-000000",
                                            m_gameDir + "/.Tessera.ini.vxtmp-zzzzzz"};
    for (const std::string& path : stale) std::ofstream(path) << "half";
    platform::StagedFile live;
    ASSERT_TRUE(live.Write(save + "/thumb000.thm", "live", 4));

    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(save))
        left += platform::IsStagedFileName(e.path().filename().string());
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(game->m_sysData.quickSaveRing, 1);
    game->ReleaseDeviceResources();
    game->m_mainWnd.Destroy();
}

TEST_F(GameLoopTest, ASmallDesktopGivesTheScaledWindowAndFullScreenFallsBackOnlyWhenAllowed) {
    WriteData({.iniText = "[general]\r\nwindow=false\r\n"});
    PrepareInProcess();
    // A 1024 x 768 display: no 1280 x 720 window fits, no full-screen mode of the game size.
    SetDesktopSizeForTest(1024, 768);
    SetD3D9TestAdapters({MakeD3D9Adapter(1024, 768)});
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        m_boxes.clear();
        SetMessageBoxHookForTest([&](std::string_view text, std::string_view caption, UINT type) {
            m_boxes.push_back(std::string(caption) + "|" + std::string(text));
            return (type & MB_TYPEMASK) == MB_OKCANCEL ? answer : IDOK;
        });
        auto game = std::make_unique<CTessera>();
        const bool started = game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT);
        EXPECT_EQ(started, answer == IDOK);
        std::vector<std::string> expected = {
            "警告|画面解像度が足りないためにスケールモードに変更します。ウィンドウモードに変更"
            "すると動作がおかしくなる可能性があります"_sj,
            "画面モード指定エラー|指定された画面モード「フルスクリーン」では起動できません\n"
            "ウィンドウモードになります"_sj};
        if (answer == IDCANCEL)
            expected.push_back("システムエラー|グラフィックの初期化が失敗しました"_sj);
        EXPECT_EQ(m_boxes, expected);
        if (started) {
            EXPECT_EQ(game->m_settings.window, 1);
            EXPECT_EQ(game->m_sysData.screenMode, 2);
            EXPECT_EQ(game->m_sysData.scaleMode, 1);
            EXPECT_EQ(game->m_settings.modeAvailable[1], 0);
            EXPECT_EQ(game->m_state.stage, kStageStart);
            game->ReleaseDeviceResources();
        }
        game->m_mainWnd.Destroy();
    }
}

}  // namespace
