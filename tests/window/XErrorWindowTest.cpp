// X errors under a running program, on a real X server (Xvfb). Xlib's own answer to any of
// them is exit(1), on whichever thread read it, under the render and sound threads: no exit step,
// no system data. An error about a window that has gone is told and the program goes on; the
// game's own window gone for good ends the game as a termination signal does.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/Termination.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

namespace fs = std::filesystem;

void Say(int fd, char word) {
    if (write(fd, &word, 1) != 1) _exit(5);
}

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
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(words[0]);
        close(go[1]);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) != 2) _exit(7);
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        platform::SetDisplayLostHandler([] {});
        SDL_Window* window = nullptr;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
            (window = SDL_CreateWindow("gone", 0, 0, 64, 64, SDL_WINDOW_SHOWN)) == nullptr)
            _exit(6);
        Say(words[1], 'R');
        char word = 0;
        if (read(go[0], &word, 1) != 1) _exit(5);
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
    char word = 0;
    ASSERT_EQ(read(words[0], &word, 1), 1) << "the window did not open";
    {
        xvfb::Connection x(display.Name());
        ASSERT_NE(x.Get(), nullptr);
        std::vector<Window> windows;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((windows = x.TopLevelWindowsOf(pid)).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(windows.size(), 1u);
        XDestroyWindow(x.Get(), windows[0]);
        XSync(x.Get(), False);
    }
    Say(go[1], 'G');
    const bool done = read(words[0], &word, 1) == 1 && word == 'D';
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (program.Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(errPath);
    const std::string err{std::istreambuf_iterator<char>(in), {}};
    fs::remove(errPath);
    close(words[0]);
    close(go[1]);
    EXPECT_TRUE(done) << "the program ended on the error\n" << err;
    ASSERT_TRUE(program.WaitStatus());
    EXPECT_TRUE(WIFEXITED(*program.WaitStatus()) && WEXITSTATUS(*program.WaitStatus()) == 0);
    EXPECT_NE(err.find("X BadWindow on "), std::string::npos) << err;
}

class XErrorWindowTest : public xvfb::GameUnderX {};

// Another program destroys the game's window while the title waits (any client may destroy any
// window): the game ends as a termination signal ends it, through its exit step.
TEST_F(XErrorWindowTest, TheGameWindowDestroyedByAnotherProgramEndsTheGameWithItsSystemData) {
    xvfb::Child manager;
    ASSERT_NO_FATAL_FAILURE(StartOpenboxOrFail(manager));
    // Where a crash report lands first; without it the game's own folder would take it.
    const fs::path documents = m_home / "Documents";
    fs::create_directories(documents);
    const fs::path folderReport = fs::path(VX_DEMO_DIR) / "VARENTIOEXdump.txt";
    auto reportSize = [&] {
        std::error_code error;
        const uintmax_t size = fs::file_size(folderReport, error);
        return error ? 0 : size;
    };
    const uintmax_t folderReportBefore = reportSize();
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
    const double seconds = WaitForEnd(std::chrono::seconds(60));
    const std::string err = Stderr();
    std::printf("window destroyed: %s after %.2f s\n", Ending().c_str(), seconds);
    EXPECT_EQ(Ending(), "status 0") << err;
    EXPECT_TRUE(HoldsSystemData(systemData)) << "no system data written on the way out\n" << err;
    EXPECT_FALSE(fs::exists(documents / "VARENTIOEXdump.txt") || reportSize() != folderReportBefore)
        << "a crash report was written";
}

}  // namespace
