// This process's own windows, made through the platform layer, on an X server of the test's own
// under a window manager. Include it last: it brings Xlib's macros.
#pragma once

#include <gtest/gtest.h>
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/Window.h"

// Last: Xlib's macros would break the headers above.
#include "XConnection.h"

namespace xvfb {

class WindowsUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = std::filesystem::temp_directory_path() /
                 ("vx-windows-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
        std::filesystem::create_directories(m_home);
    }

    void TearDown() override {
        // SDL lets go of the display before the display goes.
        platform::ShutdownPlatform();
        m_x.reset();
        m_manager.Stop();
        m_display.Stop();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    // A screen of width × height managed by the window manager `manager` (a command line), once
    // it manages it; this process's windows go to it.
    void StartDesktop(int width, int height, const std::vector<std::string>& manager) {
        ASSERT_NO_FATAL_FAILURE(StartScreen(width, height));
        ASSERT_TRUE(StartWindowManager(m_manager, m_display.Name(), m_home.string(), manager))
            << manager[0] << " did not come up";
    }

    // A screen of width × height that no window manager manages yet; this process's windows go
    // to it.
    void StartScreen(int width, int height) {
        ASSERT_NO_FATAL_FAILURE(m_display.Start(width, height));
        m_x = std::make_unique<Connection>(m_display.Name());
        ASSERT_NE(m_x->Get(), nullptr);
        setenv("DISPLAY", m_display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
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

    std::filesystem::path m_home;
    Display m_display;
    Child m_manager;
    std::unique_ptr<Connection> m_x;
};

}  // namespace xvfb
