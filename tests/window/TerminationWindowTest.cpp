// The display going away under a program, on a real X server (Xvfb) that the test ends: Xlib's
// own answer is exit(), which runs every exit handler while the program's threads still run. And
// an X server that stops answering as the game is asked to end: it ends all the same.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/XDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

using namespace platform;

int g_lastWordsFd = -1;

// Says whether the program was already on its way out when its last words ran.
void SayLastWords() {
    const char word = EndRequested() ? 'E' : 'e';
    if (write(g_lastWordsFd, &word, 1) != 1) _exit(5);
}

TEST(TerminationWindowTest, ALostDisplayEndsTheProgramAfterItsLastWordsWithoutExitHandlers) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    display.Start(640, 480);
    int words[2];
    ASSERT_EQ(pipe(words), 0);

    // A window in a copy of this process, its events pumped as the main loop does.
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(words[0]);
        g_lastWordsFd = words[1];
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // An exit handler that runs ends the process with a status of its own.
        atexit([] { _exit(3); });
        SetLastWords(SayLastWords);
        InstallXErrorHandlers();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
            SDL_CreateWindow("lost", 0, 0, 64, 64, SDL_WINDOW_SHOWN) == nullptr)
            _exit(6);
        const char ready = 'R';
        if (write(words[1], &ready, 1) != 1) _exit(5);
        for (int i = 0; i < 3000; ++i) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        _exit(4);  // the display's end went unnoticed for 30 s
    }
    close(words[1]);
    xvfb::Child program;
    program.Adopt(pid);
    ASSERT_EQ(xvfb::ReadByte(words[0], proc::kChildLimit), 'R') << "the window did not open";

    display.Stop();
    // Only a guard against a program that waits for ever.
    program.WaitForEnd(std::chrono::seconds(40));
    ASSERT_TRUE(program.WaitStatus()) << "the program still runs after its display went";
    ASSERT_TRUE(WIFEXITED(*program.WaitStatus()));
    EXPECT_EQ(WEXITSTATUS(*program.WaitStatus()), 0);
    const std::optional<char> word = xvfb::ReadByte(words[0], proc::kChildLimit);
    ASSERT_TRUE(word) << "no last words";
    EXPECT_EQ(*word, 'E') << "the last words ran before the program was on its way out";
    close(words[0]);
}

using GameTerminationWindowTest = xvfb::GameUnderX;

// The X server stops answering just before a termination request (a session that ends, a machine
// that hangs): the main thread, which takes the request, then waits in X on its way out. The game
// still ends within the README's bound, its system data written by the last words.
TEST_F(GameTerminationWindowTest, AnXServerThatStopsAnsweringStillLetsTheGameEndWithItsData) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    ASSERT_TRUE(WaitAtTheTitle(x))
        << "the game never waited at its title (" << m_game.Ending() << ")\n"
        << Stderr();
    const std::filesystem::path systemData = FindSystemData();
    // Written again only on the way out.
    std::filesystem::remove(systemData);

    ASSERT_TRUE(m_display.Pause());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_game.Signal(SIGTERM));
    const double took = m_game.WaitForEnd(std::chrono::seconds(30));
    m_display.Resume();
    ASSERT_TRUE(m_game.WaitStatus()) << "the game waited for the X server";
    // 11 seconds after the request, and a little for a busy machine.
    EXPECT_LE(took, 13.0);
    EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0)
        << m_game.Ending();
    EXPECT_TRUE(HoldsSystemData(systemData)) << Stderr();
}

// The main thread has taken a termination request and is on its way out, its farewell voice
// just opened (held a moment by the disk, which tells the test it came there), when the X server
// stops answering: the main thread then waits in X before its exit's save begins. The watch takes
// the end over from it, and the game ends within the bound, its system data written by the last
// words.
TEST_F(GameTerminationWindowTest,
       AnXServerThatStopsAnsweringOnTheWayOutStillLetsTheGameEndWithItsData) {
    const std::filesystem::path arm = m_home / "armed";
    const std::filesystem::path mark = m_home / "farewell";
    ASSERT_NO_FATAL_FAILURE(
        StartGame("", {std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=open",
                       "VX_SLOW_TARGET=CV*.FPK", "VX_SLOW_MS=1000", "VX_SLOW_ARM=" + arm.string(),
                       "VX_SLOW_MARK=" + mark.string()}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    ASSERT_TRUE(WaitAtTheTitle(x))
        << "the game never waited at its title (" << m_game.Ending() << ")\n"
        << Stderr();
    const std::filesystem::path systemData = FindSystemData();
    // Written again only on the way out.
    std::filesystem::remove(systemData);

    std::ofstream{arm};
    ASSERT_TRUE(m_game.Signal(SIGTERM));
    ASSERT_TRUE(WaitWhileRunning([&] { return std::filesystem::exists(mark); }))
        << "the farewell voice was never opened\n"
        << Stderr();
    ASSERT_TRUE(m_display.Pause());
    const double took = m_game.WaitForEnd(std::chrono::seconds(30));
    m_display.Resume();
    ASSERT_TRUE(m_game.WaitStatus()) << "the game waited for the X server";
    // 11 seconds after the request, and a little for a busy machine.
    EXPECT_LE(took, 13.0);
    EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0)
        << m_game.Ending();
    EXPECT_TRUE(HoldsSystemData(systemData)) << Stderr();
}

}  // namespace
