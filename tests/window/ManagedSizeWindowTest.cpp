// The platform's windows under a window manager that decides their size itself (matchbox gives
// every window the screen below its title bar): a size it refuses is not taken for the window's
// own, so the layer and SDL's renderer go on with the client area the window really has.
#include <gtest/gtest.h>
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "XvfbDisplay.h"
#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/Process.h"
#include "platform/Window.h"

// Last: Xlib's macros would break the headers above.
#include "XConnection.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;

class ManagedSizeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::FindProgram("Xvfb") || !platform::FindProgram("matchbox-window-manager"))
            FAIL() << "Xvfb and matchbox (packages xvfb and matchbox-window-manager) are needed";
        m_home = fs::temp_directory_path() / ("vx-managed-" + std::to_string(getpid()));
        fs::create_directories(m_home);
        m_display = xvfb::StartXvfb(m_server, kScreenWidth, kScreenHeight);
        ASSERT_FALSE(m_display.empty()) << "Xvfb did not start";
        ASSERT_TRUE(xvfb::StartWindowManager(m_manager, m_display, m_home.string(),
                                             {"matchbox-window-manager"}))
            << "matchbox did not come up";
        m_x = std::make_unique<xvfb::Connection>(m_display);
        ASSERT_NE(m_x->Get(), nullptr);
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    void TearDown() override {
        // SDL lets go of the display before the display goes.
        platform::ShutdownPlatform();
        m_x.reset();
        m_manager.Stop();
        m_server.Stop();
        std::error_code error;
        fs::remove_all(m_home, error);
    }

    // Polls for up to 30 s: a loaded machine may take its time.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        return xvfb::WaitFor(condition, std::chrono::seconds(30));
    }

    static Window XWindowOf(HWND hwnd) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(platform::GetSdlWindow(hwnd), &info)) return 0;
        return info.info.x11.window;
    }

    fs::path m_home;
    std::string m_display;
    xvfb::Child m_server;
    xvfb::Child m_manager;
    std::unique_ptr<xvfb::Connection> m_x;
};

TEST_F(ManagedSizeWindowTest, ARefusedSizeLeavesTheClientAreaAsTheWindowHasIt) {
    // The two ways a window is sized: as the graphics layer places the game's window, and as
    // the system's placement of any window.
    struct Case {
        const char* name;
        std::function<void(CQnWnd&)> resize;
    } cases[] = {
        {"graphics layer",
         [](CQnWnd& w) {
             platform::SetSdlWindowSize(platform::GetSdlWindow(w.GetHwnd()), kGameWidth,
                                        kGameHeight);
         }},
        {"SetWindowPos",
         [](CQnWnd& w) {
             RECT outer;
             w.GetWindowRect(&outer);
             w.SetWindowPos(nullptr, outer.left, outer.top, kGameWidth, kGameHeight,
                            platform::SWP_NOZORDER | platform::SWP_NOMOVE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQnWnd window;
        ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight),
                  nullptr);
        window.ShowWindow(platform::SW_SHOWDEFAULT);
        const Window xwindow = XWindowOf(window.GetHwnd());
        ASSERT_NE(xwindow, 0u);
        // matchbox makes the window as large as the screen below its title bar, and the layer
        // hears of it.
        std::pair<int, int> kept;
        ASSERT_TRUE(WaitFor([&] {
            kept = m_x->Size(xwindow);
            platform::PumpEvents();
            RECT client{};
            window.GetClientRect(&client);
            return kept.first > kGameWidth && client.right == kept.first &&
                   client.bottom == kept.second;
        })) << "matchbox did not size the window";

        c.resize(window);
        platform::PumpEvents();
        EXPECT_EQ(m_x->Size(xwindow), kept) << "matchbox let the window be resized";
        RECT client{};
        window.GetClientRect(&client);
        EXPECT_EQ(client.right, kept.first);
        EXPECT_EQ(client.bottom, kept.second);
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(platform::GetSdlWindow(window.GetHwnd()), &width, &height);
        EXPECT_EQ(std::make_pair(width, height), kept) << "SDL's renderer would draw into a corner";
        window.Destroy();
    }
}

}  // namespace
