// X errors under a running program, on a real X server (Xvfb). Xlib's own answer to any of
// them is exit(1), on whichever thread read it, under the render and sound threads: no exit step,
// no system data. An error about a window that has gone is told and the program goes on; the
// game's own window gone for good ends the game as a termination signal does. A box's window
// is no target of what the program sends while the box waits: sent late, it would be an error
// about a window that has gone.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DelayingProxy.h"
#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/Termination.h"
#include "platform/XDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"
// clang-format off
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

void Say(int fd, char word) {
    if (write(fd, &word, 1) != 1) _exit(5);
}

// How long either side waits for the other's word: generous, a loaded machine may take its time.
constexpr auto kWordLimit = std::chrono::seconds(60);

// A window of SDL's in a copy of this process, destroyed by the test, then drawn on and pumped
// as the program's main loop does.
TEST(XErrorTest, AnErrorAboutAWindowThatHasGoneIsToldAndTheProgramGoesOn) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    display.Start(640, 480);
    const std::string errPath =
        fs::temp_directory_path() / ("vx-xerror-" + std::to_string(getpid()) + ".txt");
    int words[2], go[2];
    ASSERT_EQ(pipe(words), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(words[0]);
        close(go[1]);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) != 2) _exit(7);
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        platform::InstallXErrorHandlers();
        SDL_Window* window = nullptr;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
            (window = SDL_CreateWindow("gone", 0, 0, 64, 64, SDL_WINDOW_SHOWN)) == nullptr)
            _exit(6);
        Say(words[1], 'R');
        if (!xvfb::ReadByte(go[0], kWordLimit)) _exit(5);
        SDL_SetWindowTitle(window, "still here");
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        Say(words[1], 'D');
        _exit(0);
    }
    close(words[1]);
    close(go[0]);
    xvfb::Child program;
    program.Adopt(pid);
    ASSERT_EQ(xvfb::ReadByte(words[0], kWordLimit).value_or('-'), 'R')
        << "the program did not say within " << kWordLimit.count() << " s that its window opened";
    {
        xvfb::Connection x(display.Name());
        ASSERT_NE(x.Get(), nullptr);
        std::vector<Window> windows;
        xvfb::WaitFor([&] { return !(windows = x.TopLevelWindowsOf(pid)).empty(); }, kWordLimit);
        ASSERT_EQ(windows.size(), 1u) << "the program's one window did not show";
        XDestroyWindow(x.Get(), windows[0]);
        XSync(x.Get(), False);
    }
    Say(go[1], 'G');
    const bool done = xvfb::ReadByte(words[0], kWordLimit) == 'D';
    program.WaitForEnd(kWordLimit);
    std::ifstream in(errPath);
    const std::string err{std::istreambuf_iterator<char>(in), {}};
    fs::remove(errPath);
    close(words[0]);
    close(go[1]);
    EXPECT_TRUE(done) << "the program ended on the error, or did not say within "
                      << kWordLimit.count() << " s that it went on\n"
                      << err;
    ASSERT_TRUE(program.WaitStatus()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*program.WaitStatus()) && WEXITSTATUS(*program.WaitStatus()) == 0);
    EXPECT_NE(err.find("X BadWindow on "), std::string::npos) << err;
}

class XErrorWindowTest : public xvfb::GameUnderX {};

// Another program destroys the game's window while the title waits (any client may destroy any
// window): the game ends as a termination signal ends it, through its exit step.
TEST_F(XErrorWindowTest, TheGameWindowDestroyedByAnotherProgramEndsTheGameWithItsSystemData) {
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(manager, {"openbox"}));
    WatchForCrashReport();
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    std::optional<Window> window;
    ASSERT_TRUE(WaitWhileRunning([&] {
        window = GameWindow(x);
        return window && Shows(x, *window, kTitle);
    })) << "the title never showed";
    const fs::path systemData = FindSystemData();
    ASSERT_FALSE(systemData.empty()) << "start-up wrote no system.dat";
    // Only the way out can write it again.
    fs::remove(systemData);

    XDestroyWindow(x.Get(), *window);
    XSync(x.Get(), False);
    // Only a guard against a game that goes on or hangs: the farewell takes its time.
    const double seconds = m_game.WaitForEnd(std::chrono::seconds(60));
    const std::string err = Stderr();
    std::printf("window destroyed: %s after %.2f s\n", m_game.Ending().c_str(), seconds);
    EXPECT_EQ(m_game.Ending(), "status 0") << err;
    EXPECT_TRUE(HoldsSystemData(systemData)) << "no system data written on the way out\n" << err;
    EXPECT_FALSE(CrashReportWritten()) << "a crash report was written";
}

// Plays as a player does, through the X server's own input.
void Click(const xvfb::Connection& x, Window window, int gameX, int gameY) {
    const auto [left, top] = x.Origin(window);
    XTestFakeMotionEvent(x.Get(), -1, left + gameX, top + gameY, CurrentTime);
    XTestFakeButtonEvent(x.Get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x.Get(), 1, False, CurrentTime);
    XSync(x.Get(), False);
}
void PressKey(const xvfb::Connection& x, KeySym key) {
    const KeyCode code = XKeysymToKeycode(x.Get(), key);
    XTestFakeKeyEvent(x.Get(), code, True, CurrentTime);
    XTestFakeKeyEvent(x.Get(), code, False, CurrentTime);
    XSync(x.Get(), False);
}

// Every save fails (a folder has the save file's name) and the quick save key brings the box
// that says so; the player closes it, again and again. Each close comes while the box waits,
// and whatever the program sends on its second connection meanwhile reaches the server late,
// as it may on a busy machine: a wake-up sent to the box's window then lands after the window
// has gone, an X error.
TEST_F(XErrorWindowTest, FortyClosesOfABoxDuringPlayLeaveTheGameGoingOn) {
    xvfb::DelayingProxy proxy(m_display.Name());
    ASSERT_FALSE(proxy.Name().empty()) << "no display number was free for the proxy";
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(manager, {"openbox"}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x.Get(), &event, &error, &major, &minor));

    // A first start writes the system data before its window opens.
    ASSERT_NO_FATAL_FAILURE(StartGame(proxy.Name()));
    ASSERT_TRUE(WaitWhileRunning([&] { return GameWindow(x).has_value(); })) << "no window opened";
    m_game.Stop();
    const fs::path systemData = FindSystemData();
    ASSERT_FALSE(systemData.empty()) << "start-up wrote no system.dat";
    // The quick save's question switched off, as the player switches it off with the
    // question's own check box.
    ASSERT_NO_FATAL_FAILURE(ChangeSystemData(systemData, [](SystemDataHeader& header) {
        constexpr int kQuickSaveQuestion = 3;
        header.noConfirm[kQuickSaveQuestion] = 1;
    }));
    fs::create_directory(systemData.parent_path() / "gamesave.sav");

    ASSERT_NO_FATAL_FAILURE(StartGame(proxy.Name()));
    std::optional<Window> window;
    ASSERT_TRUE(WaitWhileRunning([&] {
        window = GameWindow(x);
        return window && Shows(x, *window, kTitle);
    })) << "the title never showed";
    // はじめから, then the first page's sky.
    Click(x, *window, 200, 637);
    ASSERT_TRUE(WaitWhileRunning([&] {
        return Shows(x, *window, {{20, 20, 0x82C9F0}});
    })) << "the first page never showed";

    // The player's F3, again now and then (the page takes it only once its text has come),
    // until the box comes; then its close, while what the program sends on its second
    // connection is held back when `holdBack` says so.
    auto closeABox = [&](bool holdBack) {
        std::optional<Window> box;
        auto pressed = std::chrono::steady_clock::time_point{};
        ASSERT_TRUE(WaitWhileRunning([&] {
            for (Window w : x.ClientsOf(m_game.Pid()))
                if (w != *window) box = w;
            if (!box && std::chrono::steady_clock::now() - pressed > std::chrono::seconds(2)) {
                PressKey(x, XK_F3);
                pressed = std::chrono::steady_clock::now();
            }
            return box.has_value();
        })) << (m_game.Running() ? "no box came" : "the game ended");
        proxy.HoldBack(holdBack);
        x.AskToClose(*box);
        const bool gone = WaitWhileRunning([&] {
            const std::vector<Window> clients = x.ClientsOf(m_game.Pid());
            return std::find(clients.begin(), clients.end(), *box) == clients.end();
        });
        proxy.HoldBack(false);
        ASSERT_TRUE(m_game.Running()) << m_game.Ending() << "\n" << Stderr();
        ASSERT_TRUE(gone) << "the box did not close";
    };
    constexpr int kCloses = 40;
    for (int close = 1; close <= kCloses; ++close) {
        SCOPED_TRACE("close " + std::to_string(close));
        ASSERT_NO_FATAL_FAILURE(closeABox(true));
    }
    // What was held back last reaches the server, and the game goes on through one more box.
    ASSERT_TRUE(proxy.WaitUntilDelivered(kStartLimit))
        << "the proxy did not pass on what it held back";
    {
        SCOPED_TRACE("the box after the last close");
        ASSERT_NO_FATAL_FAILURE(closeABox(false));
    }
    EXPECT_EQ(Stderr().find("; the program goes on"), std::string::npos) << "an X error was told:\n"
                                                                         << Stderr();
}

}  // namespace
