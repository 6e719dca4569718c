// The real zenity's dialogs on an X display of the test's own, managed by openbox, for a player
// whose home is a folder of the test's own and whose locale is C. Include it last: it brings
// Xlib's macros.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "XvfbDisplay.h"
#include "platform/Process.h"

// Last: Xlib's macros would break the headers above.
#include "XConnection.h"

class ZenityUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override {
        using platform::FindProgram;
        if (!xvfb::Display::Available() || !FindProgram("openbox") || !FindProgram("zenity") ||
            !FindProgram("xdotool"))
            GTEST_FAIL() << "Xvfb, xwd, openbox, zenity and xdotool (packages xvfb, x11-apps, "
                            "openbox, zenity and xdotool) are needed";
        char name[] = "/tmp/vxzenityXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        m_home = m_dir + "/home";
        std::filesystem::create_directories(m_home);
        m_display.Start(1280, 1024);
        ASSERT_TRUE(xvfb::StartWindowManager(m_manager, m_display.Name(), m_home, {"openbox"}))
            << "openbox did not start";
        m_env.emplace_back("DISPLAY", m_display.Name());
        m_env.emplace_back("HOME", m_home);
        m_env.emplace_back("LANG", "C");
        for (const char* unset : {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "LC_ALL", "LC_CTYPE"})
            m_env.emplace_back(unset, nullptr);
    }
    void TearDown() override {
        m_env.clear();
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }

    // The first shown window whose title holds `title`, as xdotool finds it; empty when none.
    static std::string WindowTitled(const std::string& title) {
        const std::optional<std::string> ids = xvfb::RunForOutput(
            {"xdotool", "search", "--onlyvisible", "--name", title}, xvfb::kServerLimit);
        return ids ? ids->substr(0, ids->find('\n')) : "";
    }

    std::string m_dir;   // the test's folder, removed after it
    std::string m_home;  // the player's home, in it
    xvfb::Display m_display;
    xvfb::Child m_manager;

private:
    std::list<ScopedEnv> m_env;
};
