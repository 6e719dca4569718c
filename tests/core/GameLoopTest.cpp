// The whole game object inside the test process: start-up on a small data folder, the main
// loop on the 16 ms tick and the exit through the exit stage.
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "GameRunFixture.h"
#include "Strings.h"
#include "core/InputMask.h"
#include "core/SystemData.h"
#include "engine/Cp932Literal.h"
#include "platform/Folders.h"
#include "platform/Message.h"
#include "platform/StagedFile.h"
#include "platform/StagingNote.h"
#include "platform/Termination.h"
#include "platform/Time.h"
#include "platform/Timer.h"
#include "platform/input/InputState.h"
#include "script/Calendar.h"
#include "support/ManualTimerClock.h"

using namespace platform;

namespace {

// Generous: a loaded machine may take its time.
constexpr auto kLimit = std::chrono::seconds(60);

// Polls `condition` from a thread of the test for `limit` at most; whether it came to hold.
template <class Condition>
bool Await(Condition condition, std::chrono::seconds limit = kLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the main loop shows each time it pumps its queue (after every tick and in every wait),
// for a thread of the test to wait on.
class LoopWatch {
public:
    explicit LoopWatch(const CTessera& game)
        : m_work(AddMainThreadWork([this, &game] {
              frames = game.m_frameCount;
              stage = game.m_state.stage;
              ticking = game.m_timerId != 0;
          })) {}
    ~LoopWatch() { RemoveMainThreadWork(m_work); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    std::atomic<uint32_t> frames{0};
    std::atomic<int32_t> stage{-1};
    std::atomic<bool> ticking{false};

private:
    const int m_work;
};

class GameLoopTest : public GameRunTest {
protected:
    // The exit question as the plain box shows it when the query pictures are missing.
    static constexpr const char* kExitQuestion = "確認|よろしいですか？"_sj;
    static constexpr auto kPeriod = std::chrono::milliseconds(16);

    void KeyDuringTheWait(bool stallAfterAnnounce);
};

// The test gives the game's timer its periods, one at a time, each once the loop has run the
// tick of the one before; the close comes from the desktop after three ticks of the logo.
TEST_F(GameLoopTest, RunsTicksAndEndsThroughTheExitStageOnAClose) {
    WriteData({.iniText = "[general]\r\n"});
    PrepareInProcess();
    ManualTimerClock clock;
    auto game = std::make_unique<CTessera>();
    LoopWatch watch(*game);
    std::atomic<bool> ended{false};
    uint32_t periods = 0;
    std::thread desktop([&] {
        constexpr uint32_t kMostPeriods = 3000;
        bool closed = false;
        // Start-up pumps the queue before the game's timer exists: the loop's first wait is the
        // first sign of the timer.
        if (!Await([&] { return ended || watch.ticking; })) {
            ADD_FAILURE() << "the main loop never began with its timer";
            PostQuitMessage(1);
            return;
        }
        for (;;) {
            // Once the exit stage has stopped the timer, no period is wanted.
            auto stopped = [&] { return ended || !watch.ticking; };
            if (!Await([&] { return stopped() || clock.TimersWaiting() == 1; })) {
                ADD_FAILURE() << "the game's timer never waited for period " << periods + 1;
                break;
            }
            if (stopped()) break;
            if (periods == kMostPeriods) {
                ADD_FAILURE() << "the game had not ended " << kMostPeriods << " ticks on";
                PostQuitMessage(1);
                break;
            }
            clock.Advance(kPeriod);
            ++periods;
            if (!Await([&] { return ended || !watch.ticking || watch.frames >= periods; })) {
                ADD_FAILURE() << "the loop did not run the tick of period " << periods;
                break;
            }
            if (watch.frames > periods) ADD_FAILURE() << "more ticks than periods";
            if (!closed && watch.frames >= 3 && watch.stage == kStageLogo) {
                SDL_Event e{};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
                closed = true;
            }
        }
    });
    const int result = game->Run(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT);
    ended = true;
    desktop.join();

    EXPECT_EQ(result, 0);
    // At most one tick per period: the timer's last period may have come after the exit stage
    // stopped it.
    EXPECT_GE(game->m_frameCount, 3u);
    EXPECT_LE(game->m_frameCount, periods);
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

// The ticks are the test's: the game's timer stands still, and the tick event is set by the
// test. An undefined stage shows a box on every tick; during the first, three periods fall due.
TEST_F(GameLoopTest, ATickThatTakesLongerIsFollowedByOneTickNotACatchUp) {
    WriteData();
    PrepareInProcess();
    ManualTimerClock clock;
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    int slowTicks = 0;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view, UINT) {
        if (text.rfind("Undefined GAMESTAGE : 0 : 0", 0) == 0) {
            if (++slowTicks == 1) {
                for (int period = 0; period < 3; ++period) game->m_tickEvent.Set();
            } else {
                // Taken with the messages after this tick, before any further wait.
                PostQuitMessage(0);
            }
        }
        return IDOK;
    });
    game->m_state.stage = 0;
    ASSERT_FALSE(game->m_tickEvent.IsSet()) << "a tick was due before the test gave one";
    game->m_tickEvent.Set();
    game->RunMainLoop();
    // The three periods gave one further tick, and none is left to catch up.
    EXPECT_EQ(slowTicks, 2);
    EXPECT_FALSE(game->m_tickEvent.IsSet()) << "a tick was left waiting";
    EXPECT_EQ(game->m_frameCount, 2u);
    EXPECT_EQ(game->Exit(), 0);
}

// The last words write the system data as the last tick left it: every tick keeps a copy.
TEST_F(GameLoopTest, EveryTickKeepsTheSystemDataForTheLastWords) {
    WriteData();
    PrepareInProcess();
    ManualTimerClock clock;
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view, UINT) {
        if (text.rfind("Undefined GAMESTAGE : 0 : 0", 0) == 0) {
            game->m_sysData.volume[2] = 77;
            game->m_textRead[40] = 3;
            PostQuitMessage(0);
        }
        return IDOK;
    });
    game->m_state.stage = 0;
    game->m_tickEvent.Set();
    game->RunMainLoop();
    std::filesystem::remove(SaveFolder() + "/system.dat");
    CTessera::WriteKeptSystemData();
    const std::string text = ReadText(SaveFolder() + "/system.dat");
    SystemDataImage image;
    ASSERT_EQ(DecodeSystemData(std::vector<uint8_t>(text.begin(), text.end()), "VARENTIOEX",
                               "RETAIN", image),
              SystemDataStatus::Ok);
    EXPECT_EQ(image.header.volume[2], 77);
    EXPECT_EQ(image.textRead[40], 3);
    EXPECT_EQ(game->Exit(), 0);
}

// A start-up that fails once it has kept the system data ends without the exit step, and the
// last words, should they still be said, write nothing either.
TEST_F(GameLoopTest, AStartUpThatFailsLeavesTheLastWordsNothingToWrite) {
    struct Case {
        const char* name;
        bool tools::StartupDataOptions::*missing;
        std::string box;
    };
    const Case cases[] = {
        {"no tables", &tools::StartupDataOptions::tables,
         "システムエラー|ファイルテーブルが読み込めませんでした"_sj},
        {"no message window picture", &tools::StartupDataOptions::messageChip,
         "システムエラー|グラフィックの初期化が失敗しました"_sj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        tools::StartupDataOptions options;
        options.*c.missing = false;
        WriteData(options);
        PrepareInProcess();
        auto game = std::make_unique<CTessera>();
        EXPECT_EQ(game->Run(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT), -1);
        ASSERT_FALSE(m_boxes.empty());
        EXPECT_EQ(m_boxes.back(), c.box);
        // Start-up wrote it before it failed.
        const std::string file = SaveFolder() + "/system.dat";
        ASSERT_TRUE(std::filesystem::remove(file));
        CTessera::WriteKeptSystemData();
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A key pressed while the main loop waits for its tick wakes it at once: the key is taken in
// before the next tick, which then sees it. The ticks are given by the test, one at a time,
// while the game's own timer stands still, so the test counts ticks, not milliseconds. SDL
// tells its watches of an event before it queues it; `stallAfterAnnounce` holds the pushing
// thread between the two, so the loop wakes to an event that is not there yet.
void GameLoopTest::KeyDuringTheWait(bool stallAfterAnnounce) {
    WriteData();
    PrepareInProcess();
    ManualTimerClock clock;
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    ASSERT_FALSE(game->m_tickEvent.IsSet()) << "a tick was due before the test gave one";
    // No frames either: a finished frame would wake the loop too.
    game->SetRenderSuspended(true);
    constexpr uint8_t kDikReturn = 28;  // the "ok" key

    // Main-thread observations, made each time the loop pumps.
    std::atomic<uint32_t> frames{0};
    std::atomic<int64_t> keyTakenAt{-1}, okSeenAt{-1};
    bool takenBeforeTheTick = false;  // the desktop's view, before it gives the next tick
    const int work = AddMainThreadWork([&] {
        frames = game->m_frameCount;
        if (keyTakenAt < 0 && (input::KeyState()[kDikReturn] & 0x80) != 0)
            keyTakenAt = game->m_frameCount;
        if (okSeenAt < 0 && (game->m_inputNow & kInputOk) != 0) okSeenAt = game->m_frameCount;
    });
    const uint32_t windowId = SDL_GetWindowID(GetSdlWindow(game->m_mainWnd.GetHwnd()));
    std::thread desktop([&] {
        game->m_tickEvent.Set();
        EXPECT_TRUE(Await([&] { return frames >= 1; })) << "the first tick did not run";
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = windowId;
        key.key.keysym.scancode = SDL_SCANCODE_RETURN;
        // Added after the loop's own watch, so it runs between the wake and the queueing.
        auto stall = [](void*, SDL_Event* e) {
            if (e->type == SDL_KEYDOWN) Sleep(50);
            return 0;
        };
        if (stallAfterAnnounce) SDL_AddEventWatch(stall, nullptr);
        SDL_PushEvent(&key);
        if (stallAfterAnnounce) SDL_DelEventWatch(stall, nullptr);
        // Bounded, so a loop that does not wake still ends the test (with the failures below).
        takenBeforeTheTick = Await([&] { return keyTakenAt >= 0; });
        game->m_tickEvent.Set();
        EXPECT_TRUE(Await([&] { return frames >= 2; })) << "the second tick did not run";
        PostQuitMessage(0);
    });
    game->RunMainLoop();
    desktop.join();
    RemoveMainThreadWork(work);
    EXPECT_EQ(game->Exit(), 0);

    EXPECT_EQ(game->m_frameCount, 2u);
    EXPECT_TRUE(takenBeforeTheTick) << "the wait did not end for the key";
    EXPECT_EQ(keyTakenAt, 1);
    EXPECT_EQ(okSeenAt, 2) << "the tick after the key did not see it";
}

TEST_F(GameLoopTest, InputArrivingDuringTheWaitIsTakenBeforeTheNextTick) {
    KeyDuringTheWait(false);
}

TEST_F(GameLoopTest, InputAnnouncedBeforeItIsQueuedIsStillTakenBeforeTheNextTick) {
    KeyDuringTheWait(true);
}

TEST_F(GameLoopTest, StartUpClearsTheEffectAndTheCalendarDisplayLeftByAnEarlierGame) {
    WriteData();
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    game->m_effect.active = true;
    game->m_effect.sprites[0] = 3;
    game->m_calendarHud.sprite[0] = 7;
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    EXPECT_FALSE(game->m_effect.active);
    EXPECT_EQ(game->m_effect.sprites[0], -1);
    EXPECT_EQ(game->m_calendarHud.sprite[0], -1);
    game->ReleaseDeviceResources();
    game->m_mainWnd.Destroy();
}

// After a kill: start-up removes the temporary files the killed writes left (not those of a
// writer still at work) wherever the program writes: the save and game folders, the
// configuration folder, Documents, the desktop and a folder the player chose for a photo, but
// nothing else there; and the quick-save ring follows the newest quick save on disk, which the
// system.dat written before it does not know of.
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
    const std::string config = m_root + "/config/varentioEx";
    const std::string documents = m_root + "/home/Documents";
    const std::string desktop = m_root + "/home/Desktop";
    const std::string chosen = m_root + "/home/Pictures/mine";
    for (const std::string& folder : {config, documents, desktop, chosen})
        std::filesystem::create_directories(folder);
    const std::vector<std::string> stale = {
        save + "/.system.dat.vxtmp-AbC123",
        save + "/.gamesave.sav.vxtmp-000000",
        m_gameDir + "/.Tessera.ini.vxtmp-zzzzzz",
        config + "/.Tessera.ini.vxtmp-Q1w2E3",
        documents + "/.VARENTIO2_(20240101)_(093000).png.vxtmp-aB3dE5",
        documents + "/.VARENTIOEXdump.txt.vxtmp-Zz9Yy8",
        desktop + "/.VARENTIOEXdump.txt.vxtmp-Aa1Bb2"};
    for (const std::string& path : stale) std::ofstream(path) << "half";
    // The player's own files, some with names close to a temporary's.
    const std::vector<std::string> players = {
        documents + "/notes.txt", documents + "/.notes.txt.vxtmp-ABC12",
        documents + "/photo.png.vxtmp-ABC123", desktop + "/.photo.png.vxtmp-ABC123.bak",
        chosen + "/shot.png"};
    for (const std::string& path : players) std::ofstream(path) << "the player's";
    // A photo being written into the player's folder when the game was killed.
    const pid_t child = proc::Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const platform::StagingNote note(platform::GetStagingNotesFolder(), chosen + "/shot.png");
        platform::StagedFile photo;
        if (!photo.Write(chosen + "/shot.png", "half", 4)) _exit(1);
        platform::SetCrashPointForTest(1);  // the next step, the rename
        photo.Commit();
        _exit(2);
    }
    proc::Child killed;
    killed.Adopt(child);
    killed.WaitForEnd(proc::kChildLimit);
    ASSERT_TRUE(killed.WaitStatus()) << "the photo's writer did not end";
    ASSERT_TRUE(WIFSIGNALED(*killed.WaitStatus()));
    auto staged = [](const std::string& folder) {
        size_t count = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            count += platform::IsStagedFileName(e.path().filename().string());
        return count;
    };
    ASSERT_EQ(staged(chosen), 1u);
    platform::StagedFile live;
    ASSERT_TRUE(live.Write(save + "/thumb000.thm", "live", 4));

    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(staged(save), 1u);
    EXPECT_EQ(staged(chosen), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(platform::GetStagingNotesFolder()));
    for (const std::string& path : players) EXPECT_EQ(ReadText(path), "the player's") << path;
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
        std::vector<std::string> expected = Strings(
            "警告|画面解像度が足りないためにスケールモードに変更します。ウィンドウモードに変更"
            "すると動作がおかしくなる可能性があります"_sj,
            "画面モード指定エラー|指定された画面モード「フルスクリーン」では起動できません\n"
            "ウィンドウモードになります"_sj);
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

TEST_F(GameLoopTest, ADesktopTooLowOrTooNarrowForTheWindowGivesTheScaledWindow) {
    // Each desktop misses the 1280 x 720 window by one pixel, one way or the other.
    for (const auto& [width, height] : {std::pair{1366, 719}, std::pair{1279, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        m_boxes.clear();
        std::filesystem::remove_all(SaveFolder());  // no scaled mode remembered
        WriteData();
        PrepareInProcess();
        SetDesktopSizeForTest(width, height);
        SetD3D9TestAdapters({MakeD3D9Adapter(width, height)});
        auto game = std::make_unique<CTessera>();
        ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
        EXPECT_EQ(m_boxes,
                  Strings("警告|画面解像度が足りないためにスケールモードに変更します。ウィンドウ"
                          "モードに変更すると動作がおかしくなる可能性があります"_sj));
        EXPECT_EQ(game->m_sysData.scaleMode, 1);
        EXPECT_EQ(game->m_sysData.screenMode, 2);
        game->ReleaseDeviceResources();
        game->m_mainWnd.Destroy();
    }
}

// The second CG table switched on over data that has none (the switch is saved with the system
// data): every later start goes on with the first table and says so once, as a warning.
TEST_F(GameLoopTest, AMissingSecondCgTableDoesNotEndTheNextStarts) {
    constexpr auto& kTold =
        "警告|差分CGテーブル(bmp2.tbl)が読み込めませんでしたので通常のCGテーブルを使用します"_sj;
    WriteData();
    PrepareInProcess();
    std::vector<UINT> icons;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view caption, UINT type) {
        m_boxes.push_back(std::string(caption) + "|" + std::string(text));
        icons.push_back(type & MB_ICONMASK);
        return IDOK;
    });
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        m_boxes.clear();
        icons.clear();
        auto game = std::make_unique<CTessera>();
        ASSERT_TRUE(game->Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
        EXPECT_EQ(m_boxes, start == 0 ? Strings() : Strings(kTold));
        EXPECT_EQ(icons, start == 0 ? std::vector<UINT>{} : std::vector<UINT>{MB_ICONEXCLAMATION});
        EXPECT_STREQ(game->m_cgTable[0].name.GetString(), "BG000001.BMP");
        game->m_sysData.useBmp2 = 1;
        EXPECT_TRUE(game->SaveSystemData());
        game->ReleaseDeviceResources();
        game->m_mainWnd.Destroy();
    }
}

// Termination signals caught as the program catches them; the test process's own handlers
// come back afterwards.
class TerminationTest : public GameLoopTest {
protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &m_old[i]);
        ASSERT_TRUE(CatchTerminationSignals());
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_old[i], nullptr);
        GameLoopTest::TearDown();
    }

    // Runs the game until it ends; a game still running after `ms` is closed from outside
    // (a close asks, and the box hooks answer yes), so a fault cannot hang the test.
    int RunEndingWithin(CTessera& game, uint32_t ms) {
        std::atomic<bool> done{false};
        std::thread closer([&done, ms] {
            const uint32_t start = timeGetTime();
            while (!done && timeGetTime() - start < ms) Sleep(10);
            if (done) return;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        const int result = game.Run(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT);
        done = true;
        closer.join();
        return result;
    }

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction m_old[std::size(kSignals)] = {};
};

TEST_F(TerminationTest, ACloseAsksFirstATerminationSignalDoesNot) {
    struct Case {
        const char* name;
        int sig;  // 0: the desktop's close request
    };
    for (const Case& c : {Case{"close", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                          Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        WriteData({.iniText = "[general]\r\n", .logoConf = true});
        PrepareInProcess();
        auto game = std::make_unique<CTessera>();
        // Usually while the title waits; one during start-up is taken when the loop begins.
        std::thread request([sig = c.sig] {
            Sleep(1000);
            if (sig != 0) {
                kill(getpid(), sig);
                return;
            }
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        const int result = RunEndingWithin(*game, 60000);
        request.join();

        // The exit step ran after the exit stage's end, over the one stage start-up had
        // reached (a loaded machine may still be at the logo).
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::count(m_boxes.begin(), m_boxes.end(), kExitQuestion), c.sig == 0 ? 1 : 0);
        EXPECT_EQ(game->m_state.stage, kStageExit);
        EXPECT_EQ(game->m_state.step[kStageExit], kExitStepDone);
        ASSERT_EQ(game->m_state.stageStack.size(), 1u);
        const int32_t below = game->m_state.stageStack[0];
        EXPECT_TRUE(below == kStageStart || below == kStageLogo || below == kStageTitle) << below;
        EXPECT_EQ(game->m_timerId, 0u);
        EXPECT_FALSE(IsWindow(game->m_mainWnd.GetHwnd()));
    }
}

TEST_F(TerminationTest, ASignalWhileTheExitQuestionIsOpenEndsTheGameWhateverTheAnswer) {
    WriteData({.iniText = "[general]\r\n", .logoConf = true});
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    int questions = 0;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view caption, UINT) {
        m_boxes.push_back(std::string(caption) + "|" + std::string(text));
        if (m_boxes.back() != kExitQuestion) return IDOK;
        // The first time the terminal's Ctrl+C comes while the player says no.
        if (++questions == 1) raise(SIGINT);
        return questions == 1 ? IDCANCEL : IDOK;
    });
    std::thread closer([] {
        Sleep(1000);
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
    const int result = RunEndingWithin(*game, 60000);
    closer.join();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(game->m_state.step[kStageExit], kExitStepDone);
    EXPECT_TRUE(g_quitRequested);
}

}  // namespace
