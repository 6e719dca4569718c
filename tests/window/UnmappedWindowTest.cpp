// The program under a window manager that never maps its windows: one that is stuck, or a tiling
// one that keeps them for a workspace the player never shows. SDL's X11 ShowWindow waits for the
// window's map without a time limit, so the program stands still before its first frame, out of
// the player's reach: a termination signal must still end it within seconds, its system data
// written where start-up had loaded it.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "XvfbDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

namespace fs = std::filesystem;

// Takes the screen as a window manager does, and drops every request to map a window.
class NeverMappingManager {
public:
    explicit NeverMappingManager(const std::string& display) : m_x(display) {
        if (!m_x.Get()) return;
        XSelectInput(m_x.Get(), m_x.Root(), SubstructureRedirectMask);
        XSync(m_x.Get(), False);
    }

    // Until a client asks for a window to be mapped; false after `limit`.
    bool WaitForMapRequest(std::chrono::seconds limit) {
        return xvfb::WaitFor(
            [&] {
                while (XPending(m_x.Get())) {
                    XEvent e;
                    XNextEvent(m_x.Get(), &e);
                    if (e.type == MapRequest) return true;
                }
                return false;
            },
            limit);
    }

    bool Connected() const { return m_x.Get() != nullptr; }

private:
    xvfb::Connection m_x;
};

class UnmappedWindowTest : public xvfb::GameUnderX {};

TEST_F(UnmappedWindowTest, ATerminationSignalEndsTheGameWaitingForAWindowToBeShown) {
    NeverMappingManager manager(m_display.Name());
    ASSERT_TRUE(manager.Connected());
    struct Case {
        const char* waiting;
        int sig;
        // A damaged system.dat: its box comes before start-up has loaded any system data, and
        // nothing may be written in its place then.
        bool damaged;
    };
    fs::path systemData;
    for (const Case& c :
         {Case{"the game's window", SIGTERM, false}, Case{"the game's window", SIGINT, false},
          Case{"the game's window", SIGHUP, false},
          Case{"the box of a damaged system.dat", SIGTERM, true}}) {
        SCOPED_TRACE(std::string(c.waiting) + ", " + strsignal(c.sig));
        const std::string damage = "damaged";
        if (c.damaged) {
            ASSERT_FALSE(systemData.empty());
            std::ofstream(systemData, std::ios::binary | std::ios::trunc) << damage;
        }
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(manager.WaitForMapRequest(kStartLimit)) << "the game asked for no window";
        // Start-up has written the system data before its window opens; only the way out
        // writes it again.
        if (!c.damaged) {
            systemData = FindSystemData();
            ASSERT_FALSE(systemData.empty()) << "start-up wrote no system.dat";
            fs::remove(systemData);
        }

        ASSERT_TRUE(m_game.Signal(c.sig));
        // Only a guard against a game that waits for ever.
        const double seconds = m_game.WaitForEnd(std::chrono::seconds(30));
        std::printf("%s while %s waits to be shown: %s after %.2f s\n", strsignal(c.sig), c.waiting,
                    m_game.Ending().c_str(), seconds);
        EXPECT_EQ(m_game.Ending(), "status 0") << Stderr();
        if (c.damaged) {
            std::ifstream in(systemData, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damage)
                << "system data was written in place of the damaged file";
        } else {
            EXPECT_TRUE(HoldsSystemData(systemData)) << "no system data written on the way out";
        }
        m_game.Stop();
    }
}

}  // namespace
