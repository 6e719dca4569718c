// The built program on the demo data in a real X window: Xvfb stands in for the display, xwd
// takes screenshots of it. The window must show the demo's logo and then its title.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/image/PngIO.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;

// A child process that is killed when the test lets go of it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        return posix_spawnp(&m_pid, args[0], actions, nullptr, args.data(), envp.data()) == 0;
    }

    pid_t Pid() const { return m_pid; }

    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t BigEndian32(const std::string& data, size_t offset) {
    return uint32_t(uint8_t(data[offset])) << 24 | uint32_t(uint8_t(data[offset + 1])) << 16 |
           uint32_t(uint8_t(data[offset + 2])) << 8 | uint32_t(uint8_t(data[offset + 3]));
}

// A 24-bit colour ZPixmap dump as xwd writes it (three or four bytes a pixel, lines padded to
// bytes_per_line); nullopt for anything else.
std::optional<Screenshot> ParseXwd(const std::string& data) {
    constexpr size_t kHeaderWords = 25;
    if (data.size() < kHeaderWords * 4) return std::nullopt;
    auto field = [&](int index) { return BigEndian32(data, size_t(index) * 4); };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
    const uint32_t colourCount = field(19);
    constexpr uint32_t kZPixmap = 2;
    if (format != kZPixmap || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF || width == 0 || height == 0 || width > 8192 ||
        height > 8192)
        return std::nullopt;
    const size_t start = size_t(headerSize) + size_t(colourCount) * 12;
    const uint32_t bytesPerPixel = bitsPerPixel / 8;
    if (bytesPerLine < width * bytesPerPixel || start + size_t(bytesPerLine) * height > data.size())
        return std::nullopt;
    Screenshot shot;
    shot.width = int(width);
    shot.height = int(height);
    shot.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(
                data.data() + start + size_t(y) * bytesPerLine + x * bytesPerPixel);
            const uint8_t* last = p + bytesPerPixel - 1;
            const uint32_t value =
                byteOrder == 0
                    ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                    : uint32_t(last[0]) | uint32_t(last[-1]) << 8 | uint32_t(last[-2]) << 16;
            shot.pixels[size_t(y) * width + x] = value;
        }
    }
    return shot;
}

bool Near(uint32_t colour, uint32_t expected, int tolerance = 24) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int(colour >> shift & 0xFF), b = int(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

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
        if (!platform::FindProgram("Xvfb") || !platform::FindProgram("xwd"))
            FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
        m_home = fs::temp_directory_path() /
                 ("vx-window-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        fs::create_directories(m_home);
        StartDisplay();
    }

    void TearDown() override {
        m_game.Stop();
        m_display.Stop();
        std::error_code error;
        fs::remove_all(m_home, error);
    }

    // Xvfb picks a free display number and writes it to the pipe.
    void StartDisplay() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const int devNull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devNull, 2);
        const std::string size =
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        const bool started =
            m_display.Start({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"},
                            CopyEnv(), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        close(devNull);
        ASSERT_TRUE(started);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        m_displayName = ":" + number;
    }

    static std::vector<std::string> CopyEnv() {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
        return env;
    }

    std::vector<std::string> GameEnv() const {
        std::vector<std::string> env;
        for (const std::string& entry : CopyEnv()) {
            if (entry.rfind("SDL_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + m_displayName);
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("HOME=" + m_home.string());
        // Its own instance lock, so a game started by hand does not stop this one.
        env.push_back("XDG_RUNTIME_DIR=" + m_home.string());
        return env;
    }

    std::optional<Screenshot> TakeScreenshot() const {
        std::string output;
        const int status = platform::RunProgram(
            {"xwd", "-root", "-silent", "-display", m_displayName}, &output, 16u << 20);
        if (status != 0) return std::nullopt;
        return ParseXwd(output);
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
    std::string m_displayName;
    Child m_display;
    Child m_game;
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

    bool sawLogo = false, sawTitle = false;
    std::optional<Screenshot> last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!sawTitle && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(m_game.Running()) << "the program ended early";
        if (auto shot = TakeScreenshot()) {
            ASSERT_EQ(shot->width, kScreenWidth);
            if (!sawLogo && Shows(*shot, kLogo, std::size(kLogo))) {
                sawLogo = true;
                Keep(*shot, "window-logo.png");
            } else if (sawLogo && Shows(*shot, kTitle, std::size(kTitle))) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
