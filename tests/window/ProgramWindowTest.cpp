// The built program on the demo data in a real X window: Xvfb stands in for the display, xwd
// takes screenshots of it. The window must show the demo's logo and then its title.
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/image/PngIO.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;

using xvfb::Near;
using xvfb::Screenshot;

// A point of the game's 1280x720 picture and the colour the demo draws there.
struct Probe {
    int x, y;
    uint32_t colour;
};

// The logo: white with a pink ring around (640, 300), radii 60 to 90.
const Probe kLogo[] = {
    {100, 100, 0xFFFFFF}, {715, 300, 0xF06080}, {640, 300, 0xFFFFFF}, {565, 300, 0xF06080}};
// The title: a pale pink to lavender gradient with a pink ring around (1040, 180).
const Probe kTitle[] = {
    {20, 10, 0xFCE4EC}, {20, 560, 0xD1D0EA}, {1170, 180, 0xF8BBD0}, {1040, 180, 0xFCE4EC}};

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb::Display::Available())
            FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
        m_home = fs::temp_directory_path() /
                 ("vx-window-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        fs::create_directories(m_home);
        m_display.Start(kScreenWidth, kScreenHeight);
    }

    void TearDown() override {
        m_game.Stop();
        m_display.Stop();
        std::error_code error;
        fs::remove_all(m_home, error);
    }

    std::vector<std::string> GameEnv() const {
        std::vector<std::string> env;
        for (const std::string& entry : xvfb::CopyEnv()) {
            if (entry.rfind("SDL_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + m_display.Name());
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("HOME=" + m_home.string());
        // Its own instance lock, so a game started by hand does not stop this one.
        env.push_back("XDG_RUNTIME_DIR=" + m_home.string());
        return env;
    }

    // The game's picture inside the screen: the window opens centred on it.
    static bool Shows(const Screenshot& shot, const Probe* probes, size_t count) {
        const int left = (shot.width - kGameWidth) / 2, top = (shot.height - kGameHeight) / 2;
        if (left < 0 || top < 0) return false;
        for (size_t i = 0; i < count; ++i)
            if (!Near(shot.At(left + probes[i].x, top + probes[i].y), probes[i].colour))
                return false;
        return true;
    }

    // Keeps the window's picture beside the test program for a person to look at.
    static void Keep(const Screenshot& shot, const std::string& name) {
        const int left = (shot.width - kGameWidth) / 2, top = (shot.height - kGameHeight) / 2;
        std::vector<uint32_t> window(size_t(kGameWidth) * kGameHeight);
        for (int y = 0; y < kGameHeight; ++y)
            for (int x = 0; x < kGameWidth; ++x)
                window[size_t(y) * kGameWidth + x] = 0xFF000000u | shot.At(left + x, top + y);
        WritePng(name, window.data(), kGameWidth, kGameHeight, false);
    }

    fs::path m_home;
    xvfb::Display m_display;
    xvfb::Child m_game;
};

TEST_F(ProgramWindowTest, ShowsTheLogoThenTheTitle) {
    // Started from its own folder, as a desktop launcher does: the identity file is looked up
    // in the folder the program starts in.
    const fs::path program = fs::path(VX_DEMO_DIR) / "varentioEx";
    ASSERT_TRUE(fs::exists(program)) << program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, VX_DEMO_DIR);
    const bool started = m_game.Start({program.string()}, GameEnv(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(started);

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
            if (!sawLogo && Shows(*shot, kLogo, std::size(kLogo))) {
                sawLogo = true;
                Keep(*shot, "window-logo.png");
            } else if (sawLogo && Shows(*shot, kTitle, std::size(kTitle))) {
                sawTitle = true;
                Keep(*shot, "window-title.png");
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

}  // namespace
