// The built program on the demo data under an X server of the test's own, started as a desktop
// launcher starts it: what it shows, and how it goes on, or ends, when the desktop around it
// misbehaves. Include it last: it brings Xlib's macros.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxDialog.h"

// Last: Xlib's macros would break the headers above.
#include "XConnection.h"

namespace xvfb {

// The processes started by any thread of `pid`.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) out.push_back(child);
    }
    return out;
}

class GameUnderX : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;
    // The game's picture.
    static constexpr int kGameWidth = 1280;
    static constexpr int kGameHeight = 720;

    void SetUp() override {
        if (!Display::Available()) FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
        m_home = std::filesystem::temp_directory_path() /
                 ("vx-desktop-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        std::filesystem::create_directories(m_home);
        m_display.Start(kScreenWidth, kScreenHeight);
    }

    void TearDown() override {
        m_game.Stop();
        m_display.Stop();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    // The window manager `argv` (a command line) on the test's display, once it manages the
    // screen.
    void StartWindowManagerOrFail(Child& manager, const std::vector<std::string>& argv,
                                  bool ewmh = true) {
        if (!platform::FindProgram(argv[0]))
            FAIL() << argv[0] << " (package " << argv[0] << ") is needed";
        ASSERT_TRUE(StartWindowManager(manager, m_display.Name(), m_home.string(), argv, ewmh))
            << argv[0] << " did not come up";
    }

    // This process's environment for a program on the test's desktop, nothing of SDL's in it:
    // on `display` when given (a proxy's), else on the test's X server, with the test's home
    // folder, and its runtime folder (`runtimeFolder` when given).
    std::vector<std::string> DesktopEnv(const std::string& display = "",
                                        const std::filesystem::path& runtimeFolder = {}) const {
        std::vector<std::string> env;
        for (const std::string& entry : CopyEnv()) {
            if (entry.rfind("SDL_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + (display.empty() ? m_display.Name() : display));
        env.push_back("HOME=" + m_home.string());
        // Its own instance lock, so a game started by hand does not stop this one.
        env.push_back("XDG_RUNTIME_DIR=" +
                      (runtimeFolder.empty() ? m_home : runtimeFolder).string());
        return env;
    }

    // The player's hand: xdotool's pointer and keys go through the server as a device's do.
    void Xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child tool;
        ASSERT_TRUE(tool.Start(argv, DesktopEnv()));
        tool.WaitForEnd(std::chrono::seconds(60));
        ASSERT_EQ(tool.Ending(), "status 0") << "xdotool " << args.front();
    }

    // The game started from its own folder, as a desktop launcher does (the identity file is
    // looked up in the folder the program starts in), its standard error into a file, with
    // `extraEnv` added to its environment (in place of an entry of the same name).
    void StartGame(const std::string& display = "", const std::vector<std::string>& extraEnv = {}) {
        StartGameAs(m_game, display, {}, extraEnv);
    }
    // Another start beside it; with `runtimeFolder`, its instance lock lives there instead of in
    // the home folder.
    void StartGameAs(Child& game, const std::string& display,
                     const std::filesystem::path& runtimeFolder = {},
                     const std::vector<std::string>& extraEnv = {}) {
        const std::filesystem::path program = std::filesystem::path(VX_DEMO_DIR) / "varentioEx";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::vector<std::string> env = DesktopEnv(display, runtimeFolder);
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        for (const std::string& extra : extraEnv) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
            env.push_back(extra);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, VX_DEMO_DIR);
        posix_spawn_file_actions_addopen(&actions, 2, ErrPath().c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        const bool started = game.Start({program.string()}, env, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(started);
    }

    std::string ErrPath() const { return (m_home / "stderr.txt").string(); }
    std::string Stderr() const {
        std::ifstream in(ErrPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // system.dat wherever the game keeps it below the home folder; empty when there is none.
    std::filesystem::path FindSystemData() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home))
            if (entry.path().filename() == "system.dat") return entry.path();
        return {};
    }
    static bool HoldsSystemData(const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::file_size(path, error) == kSystemDataFileSize && !error;
    }
    // The settings a system.dat keeps changed by `change`, as the player changes them in the
    // game; the rest of the file and its seed stay.
    template <class Change>
    static void ChangeSystemData(const std::filesystem::path& path, Change change) {
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_EQ(bytes.size(), kSystemDataFileSize);
        const size_t body = bytes.size() - 4;
        const uint32_t seed = uint32_t(bytes[body]) | uint32_t(bytes[body + 1]) << 8 |
                              uint32_t(bytes[body + 2]) << 16 | uint32_t(bytes[body + 3]) << 24;
        ScrambleBuffer(seed, bytes.data(), body);
        SystemDataHeader header;
        header.Decode(bytes.data());
        change(header);
        header.Encode(bytes.data());
        ScrambleBuffer(seed, bytes.data(), body);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // Makes the Documents folder, where a crash report lands first (without it the game's own
    // folder would take it), and notes how large the report in the game's folder is before the
    // game starts.
    void WatchForCrashReport() {
        std::filesystem::create_directories(m_home / "Documents");
        m_folderReportSize = FolderReportSize();
    }
    // Whether the game wrote a crash report since WatchForCrashReport.
    bool CrashReportWritten() const {
        return std::filesystem::exists(m_home / "Documents" / "VARENTIOEXdump.txt") ||
               FolderReportSize() != m_folderReportSize;
    }
    static uintmax_t FolderReportSize() {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(
            std::filesystem::path(VX_DEMO_DIR) / "VARENTIOEXdump.txt", error);
        return error ? 0 : size;
    }

    // Polls `condition` while the game runs, for `limit` at most (generous: a loaded machine
    // may take its time); its last answer.
    template <class Condition>
    bool WaitWhileRunning(Condition condition, std::chrono::seconds limit = kStartLimit) {
        return m_game.WaitWhileRunning(condition, limit);
    }
    static constexpr auto kStartLimit = std::chrono::seconds(120);

    // The game's one managed window, once it has one and nothing else.
    std::optional<Window> GameWindow(const Connection& x) const {
        std::vector<Window> clients = x.ClientsOf(m_game.Pid());
        // A window manager that keeps no list of them (twm) frames them.
        if (clients.empty()) clients = x.FramedWindowsOf(m_game.Pid());
        if (clients.size() != 1) return std::nullopt;
        return clients[0];
    }

    // The abnormal-end box of a crash of the demo, as the program draws it; null without a
    // Japanese font.
    static std::unique_ptr<platform::MessageBoxDialog> CrashBox() {
        return platform::MessageBoxDialog::Create(
            U"異常エラーが発生しましたので「ヴァレンティオ体験版」は終了します\n\n異常終了の情報は"
            U"マイドキュメント内「VARENTIOEXdump.txt」に出力されていますので、サポートに問い合わ"
            U"せる場合は、メールに添付してください",
            platform::MB_ICONHAND | platform::MB_SYSTEMMODAL);
    }

    // A point of the game's 1280 × 720 picture and the colour the demo draws there.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The picture of `window` shows every probe.
    bool Shows(const Connection& x, Window window, std::initializer_list<Probe> probes) const {
        const auto shot = m_display.TakeScreenshot();
        if (!shot) return false;
        const auto [left, top] = x.Origin(window);
        for (const Probe& p : probes) {
            const int sx = left + p.x, sy = top + p.y;
            if (sx < 0 || sy < 0 || sx >= shot->width || sy >= shot->height ||
                !Near(shot->At(sx, sy), p.colour))
                return false;
        }
        return true;
    }
    // The title: the pale pink to lavender gradient with its pink ring.
    static constexpr std::initializer_list<Probe> kTitle = {
        {20, 10, 0xFCE4EC}, {20, 560, 0xD1D0EA}, {1170, 180, 0xF8BBD0}, {1040, 180, 0xFCE4EC}};
    // Until the game waits at its title in its one window, start-up's system data on disk.
    bool WaitAtTheTitle(const Connection& x) {
        return WaitWhileRunning([&] {
            const std::vector<Window> windows = x.TopLevelWindowsOf(m_game.Pid());
            return windows.size() == 1 && Shows(x, windows[0], kTitle) &&
                   HoldsSystemData(FindSystemData());
        });
    }

    std::filesystem::path m_home;
    Display m_display;
    Child m_game;
    uintmax_t m_folderReportSize = 0;
};

}  // namespace xvfb
