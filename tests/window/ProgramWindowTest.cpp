// The built program on the demo data in a real X window: Xvfb stands in for the display, xwd
// takes screenshots of it. The window must show the demo's logo and then its title; under a
// window manager (openbox) it must open once, centred on the screen with its frame, and a
// scaled window kept in the system data must open over the whole screen at the next start. The
// display going away (Xvfb ended) ends the game at once, as a termination signal does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/image/PngIO.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

namespace fs = std::filesystem;

using xvfb::Near;
using xvfb::Screenshot;

class ProgramWindowTest : public xvfb::GameUnderX {
protected:
    // The logo: white with a pink ring around (640, 300), radii 60 to 90.
    static constexpr Probe kLogo[] = {
        {100, 100, 0xFFFFFF}, {715, 300, 0xF06080}, {640, 300, 0xFFFFFF}, {565, 300, 0xF06080}};

    // The game's picture inside the screen: without a window manager the window opens centred
    // on it.
    static bool Shows(const Screenshot& shot, std::span<const Probe> probes) {
        return ShowsAt(shot, (shot.width - kGameWidth) / 2, (shot.height - kGameHeight) / 2,
                       probes);
    }

    // The game's picture with its top-left corner at (left, top) of the screen.
    static bool ShowsAt(const Screenshot& shot, int left, int top, std::span<const Probe> probes) {
        if (left < 0 || top < 0 || left + kGameWidth > shot.width ||
            top + kGameHeight > shot.height)
            return false;
        for (const Probe& probe : probes)
            if (!Near(shot.At(left + probe.x, top + probe.y), probe.colour)) return false;
        return true;
    }

    // Keeps the window's picture beside the test program for a person to look at; without a
    // window manager the window is centred.
    static void Keep(const Screenshot& shot, const std::string& name) {
        KeepAt(shot, name, (shot.width - kGameWidth) / 2, (shot.height - kGameHeight) / 2);
    }
    static void KeepAt(const Screenshot& shot, const std::string& name, int left, int top) {
        std::vector<uint32_t> window(size_t(kGameWidth) * kGameHeight);
        for (int y = 0; y < kGameHeight; ++y)
            for (int x = 0; x < kGameWidth; ++x)
                window[size_t(y) * kGameWidth + x] = 0xFF000000u | shot.At(left + x, top + y);
        WritePng(name, window.data(), kGameWidth, kGameHeight, false);
    }

    // Waits until the title shows; false when the game ended first or it never came.
    bool WaitForTitle() {
        return WaitWhileRunning([&] {
            const auto shot = m_display.TakeScreenshot();
            return shot && Shows(*shot, kTitle);
        });
    }

    // Only a guard against a game that hangs once its display has gone: generous, a loaded
    // machine may take its time.
    static constexpr auto kEndTime = std::chrono::seconds(60);
};

TEST_F(ProgramWindowTest, ShowsTheLogoThenTheTitle) {
    StartGame();

    // The game moves on one frame a tick and only while it runs. It runs in short slices and
    // the screen is read while it stands still, so however slow the machine or the screenshot,
    // no picture it holds for more than a slice's few frames can be missed.
    constexpr auto kSlice = std::chrono::milliseconds(200);
    constexpr int kSlices = 600;  // two minutes of the game's own running time
    bool sawLogo = false, sawTitle = false;
    std::optional<Screenshot> last;
    for (int slice = 0; slice < kSlices && !sawTitle; ++slice) {
        std::this_thread::sleep_for(kSlice);
        ASSERT_TRUE(m_game.Pause()) << "the program ended early";
        if (auto shot = m_display.TakeScreenshot()) {
            ASSERT_EQ(shot->width, kScreenWidth);
            if (!sawLogo && Shows(*shot, kLogo)) {
                sawLogo = true;
                Keep(*shot, "window-logo.png");
            } else if (sawLogo && Shows(*shot, kTitle)) {
                sawTitle = true;
                Keep(*shot, "window-title.png");
                // No movie and no compressed WAV so far: FFmpeg's libraries are not loaded.
                std::ifstream maps("/proc/" + std::to_string(m_game.Pid()) + "/maps");
                const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
                EXPECT_NE(mapped.find("libSDL2"), std::string::npos);
                EXPECT_EQ(mapped.find("libavcodec"), std::string::npos);
            }
            last = std::move(shot);
        }
        ASSERT_TRUE(m_game.Resume());
    }
    if (last && !sawTitle) {
        Keep(*last, "window-last.png");
        const int left = (last->width - kGameWidth) / 2, top = (last->height - kGameHeight) / 2;
        for (const Probe& probe : kTitle)
            ADD_FAILURE() << std::hex << "title probe at " << std::dec << probe.x << "," << probe.y
                          << " reads " << std::hex << last->At(left + probe.x, top + probe.y);
    }
    EXPECT_TRUE(sawLogo) << "the logo never showed (last screen in window-last.png)";
    EXPECT_TRUE(sawTitle) << "the title never showed (last screen in window-last.png)";
}

TEST_F(ProgramWindowTest, UnderAWindowManagerTheGameOpensOneWindowCentredWithItsFrame) {
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(manager, {"openbox"}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    StartGame();

    // Every window the game shows until its title comes: the renderer is made for the first
    // frame, after the window was shown, and the logo plays out before the title.
    std::set<Window> shown;
    bool logoSeen = false;
    const bool titleSeen = WaitWhileRunning([&] {
        const std::vector<Window> clients = x.ClientsOf(m_game.Pid());
        shown.insert(clients.begin(), clients.end());
        if (clients.size() != 1) return false;
        const auto [left, top] = x.Origin(clients[0]);
        const auto shot = m_display.TakeScreenshot();
        if (!shot) return false;
        if (!logoSeen && ShowsAt(*shot, left, top, kLogo)) {
            logoSeen = true;
            KeepAt(*shot, "window-framed-logo.png", left, top);
        }
        return logoSeen && ShowsAt(*shot, left, top, kTitle);
    });
    ASSERT_TRUE(m_game.Running()) << "the program ended early";
    ASSERT_TRUE(logoSeen) << "the logo never showed";
    ASSERT_TRUE(titleSeen) << "the title never showed after the logo";
    EXPECT_EQ(shown.size(), 1u) << "the window was replaced by another";

    // Centred on the 1920 × 1080 screen frame included.
    const std::vector<Window> clients = x.ClientsOf(m_game.Pid());
    ASSERT_EQ(clients.size(), 1u);
    const Window window = clients[0];
    const std::vector<long> frame = x.Longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    ASSERT_EQ(frame.size(), 4u);
    const int outerWidth = kGameWidth + int(frame[0] + frame[1]);
    const int outerHeight = kGameHeight + int(frame[2] + frame[3]);
    EXPECT_EQ(x.Origin(window), std::make_pair((kScreenWidth - outerWidth) / 2 + int(frame[0]),
                                               (kScreenHeight - outerHeight) / 2 + int(frame[2])));
    EXPECT_GT(frame[2], 0) << "openbox draws a caption";
}

// The scaled window the player chose (kept in the system data, as the too-small desktop also
// keeps it) opens over the whole screen at the next start: the window goes where the graphics
// layer puts it and stays there, without its frame.
TEST_F(ProgramWindowTest, AStoredScaledWindowOpensOverTheWholeScreen) {
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(manager, {"openbox"}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);

    // A first start writes the system data before it opens its window.
    StartGame();
    ASSERT_TRUE(WaitWhileRunning([&] { return !x.ClientsOf(m_game.Pid()).empty(); }))
        << (m_game.Running() ? "no window opened" : "the program ended early");
    m_game.Stop();
    const fs::path systemData = FindSystemData();
    ASSERT_FALSE(systemData.empty()) << "no system.dat was written";

    // The same data with the scaled window chosen, under the same seed.
    ASSERT_NO_FATAL_FAILURE(ChangeSystemData(systemData, [](SystemDataHeader& header) {
        ASSERT_EQ(header.scaleMode, 0);
        header.scaleMode = 1;
        header.screenMode = 2;
    }));

    // 1280 × 720 scaled into 1920 × 1080 is 1.5 times larger, with no bars.
    constexpr int kScale2 = 3;  // twice the scale
    Probe scaledLogo[std::size(kLogo)];
    for (size_t i = 0; i < std::size(kLogo); ++i)
        scaledLogo[i] = Probe{kLogo[i].x * kScale2 / 2, kLogo[i].y * kScale2 / 2, kLogo[i].colour};
    StartGame();
    std::set<Window> shown;
    bool covered = false, sawLogo = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(covered && sawLogo) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(m_game.Running()) << "the program ended early";
        const std::vector<Window> clients = x.ClientsOf(m_game.Pid());
        shown.insert(clients.begin(), clients.end());
        if (clients.size() == 1) {
            covered = x.Origin(clients[0]) == std::make_pair(0, 0) &&
                      x.Size(clients[0]) == std::make_pair(kScreenWidth, kScreenHeight);
            if (covered && !sawLogo) {
                if (auto shot = m_display.TakeScreenshot()) {
                    bool all = true;
                    for (const Probe& probe : scaledLogo)
                        all = all && Near(shot->At(probe.x, probe.y), probe.colour);
                    sawLogo = all;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(covered) << "the window does not cover the screen";
    EXPECT_TRUE(sawLogo) << "the logo never showed over the whole screen";
    EXPECT_EQ(shown.size(), 1u) << "the window was replaced by another";
}

// A termination signal ends the game even when the system data cannot be written on the way
// out: the failure's box must not wait for a player the session manager has sent away, and its
// text still reaches standard error. Only a display lets a box wait, so this is tested here.
TEST_F(ProgramWindowTest, OneTerminationSignalEndsTheGameWhenTheSystemDataCannotBeWritten) {
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(manager, {"openbox"}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    StartGame();
    fs::path systemData;
    ASSERT_TRUE(WaitWhileRunning([&] {
        systemData = FindSystemData();
        return !systemData.empty() && !x.ClientsOf(m_game.Pid()).empty();
    })) << (m_game.Running() ? "no window opened" : "the program ended early");
    // A file where the save folder was: the write fails whoever runs the test, root included.
    const fs::path saveFolder = systemData.parent_path();
    fs::rename(saveFolder, saveFolder.string() + ".away");
    std::ofstream(saveFolder) << "not a folder";

    ASSERT_TRUE(m_game.Signal(SIGTERM));
    // Only a guard against a game that waits for ever.
    m_game.WaitForEnd(std::chrono::seconds(60));
    if (!m_game.WaitStatus()) {
        if (auto shot = m_display.TakeScreenshot())
            WritePng("window-ending.png", shot->pixels.data(), shot->width, shot->height, false);
        FAIL() << "the game still runs after the signal (screen in window-ending.png)";
    }
    const std::string err = Stderr();
    ASSERT_TRUE(WIFEXITED(*m_game.WaitStatus())) << err;
    EXPECT_EQ(WEXITSTATUS(*m_game.WaitStatus()), 0) << err;
    EXPECT_NE(err.find("[システムエラー] SystemDataの書き出しに失敗しました\n"), std::string::npos)
        << err;
}

// The display going away under a playing game (the X server ended with the session, an ssh -X
// link dropped) ends it as a termination signal does: the system data written, status 0 within
// seconds, no crash report; the next start, on a new display, comes to the title. Xlib's own
// answer, exit(), tore the game object down under its sound threads: it hung for good on an
// archive lock, keeping the instance lock from every later start, or crashed.
// tests/window/display-loss-repeat.sh runs this 20 times and collects the lines it prints.
TEST_F(ProgramWindowTest, TheDisplayGoingAwayEndsTheGameWithItsSystemDataWritten) {
    WatchForCrashReport();
    StartGame();
    ASSERT_TRUE(WaitForTitle()) << "the title never showed";
    // The title's music streams while the display goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const fs::path systemData = FindSystemData();
    ASSERT_FALSE(systemData.empty()) << "start-up wrote no system.dat";
    // Only the way out can write it again.
    fs::remove(systemData);
    m_display.Stop();
    const double seconds = m_game.WaitForEnd(kEndTime);
    const std::optional<int> status = m_game.WaitStatus();
    const std::string ending = m_game.Ending();
    // A game that hangs keeps its instance lock: it must not keep the next start out.
    m_game.Stop();
    const bool written = HoldsSystemData(systemData);
    const bool report = CrashReportWritten();
    // Read before the next start adds to the same file.
    const std::string err = Stderr();

    m_display.Start(kScreenWidth, kScreenHeight);
    StartGame();
    const bool nextTitle = WaitForTitle();

    std::printf("display gone: %s after %.2f s, system data %s, %s, next start %s\n",
                ending.c_str(), seconds, written ? "written" : "NOT written",
                report ? "CRASH REPORT" : "no crash report",
                nextTitle ? "came to the title" : "did NOT come to the title");
    ASSERT_TRUE(status) << "the game still ran " << kEndTime.count()
                        << " s after its display went\n"
                        << err;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ending << "\n" << err;
    EXPECT_TRUE(written) << "no system data written on the way out";
    EXPECT_FALSE(report) << "a crash report was written";
    EXPECT_TRUE(nextTitle) << "the next start did not come to the title";
}

// A second program on the same save folder waits in its start-up box (the folder is taken), with
// no system data loaded: the display going away ends it without a write, so that the defaults
// it holds never replace the data of the game that plays; that one writes its own.
TEST_F(ProgramWindowTest, TheDisplayGoingAwayDuringAStartUpBoxWritesNoData) {
    StartGame();
    ASSERT_TRUE(WaitForTitle()) << "the title never showed";
    // Another runtime folder: only the save folder's lock stops it, after the folders are known.
    const fs::path otherRuntime = m_home / "other-runtime";
    fs::create_directories(otherRuntime);
    xvfb::Child second;
    StartGameAs(second, "", otherRuntime);
    {
        // Closed before the display goes, which Xlib would answer by ending this test.
        xvfb::Connection x(m_display.Name());
        ASSERT_NE(x.Get(), nullptr);
        ASSERT_TRUE(second.WaitWhileRunning(
            [&] { return !x.TopLevelWindowsOf(second.Pid()).empty(); }, std::chrono::seconds(60)))
            << (second.Running() ? "no box showed" : "the second program ended without its box");
    }
    // From now on a second write leaves a trace: it puts the first one's file into the backup
    // system.da0. The second program finds the display gone only after the game has ended, so
    // that their writes cannot overlap.
    const fs::path systemData = FindSystemData();
    ASSERT_FALSE(systemData.empty()) << "start-up wrote no system.dat";
    for (const auto& entry : fs::directory_iterator(systemData.parent_path()))
        if (entry.path().filename().string().rfind("system.da", 0) == 0) fs::remove(entry.path());
    ASSERT_TRUE(second.Pause());

    m_display.Stop();
    m_game.WaitForEnd(kEndTime);
    ASSERT_TRUE(second.Resume());
    second.WaitForEnd(kEndTime);
    ASSERT_TRUE(m_game.WaitStatus()) << "the game still runs after its display went";
    ASSERT_TRUE(second.WaitStatus()) << "the second program still runs after its display went";
    EXPECT_EQ(m_game.Ending(), "status 0");
    EXPECT_EQ(second.Ending(), "status 0");
    EXPECT_TRUE(fs::exists(systemData)) << "the game wrote no system data on the way out";
    EXPECT_FALSE(fs::exists(systemData.parent_path() / "system.da0"))
        << "the system data was written twice: the second program wrote its defaults";
}

// A display that went away before the game opened its window (the X server ended while
// start-up wrote its system data) is told as gone, by the name the game was given, not as no
// display at all.
TEST_F(ProgramWindowTest, ADisplayGoneBeforeTheWindowOpensIsToldAsGone) {
    const std::string gone = m_display.Name();
    m_display.Stop();
    StartGame(gone);
    m_game.WaitForEnd(kEndTime);
    ASSERT_TRUE(m_game.WaitStatus())
        << "the game still ran " << kEndTime.count() << " s after it found no display";
    const std::string err = Stderr();
    EXPECT_NE(err.find("the display " + gone + " (DISPLAY) went away"), std::string::npos) << err;
}

}  // namespace
