// The platform's windows when their window manager goes away late: it took the window's request
// and never carried it out (busy, then killed), long after the layer stopped waiting for its
// answer. The server gives the window back to the root window, and the window is given what it
// last asked for. The display tells of it in two ways, both heard: a shown window is unmapped,
// given back and mapped again at once (which SDL takes for a reframing and keeps to itself), one
// the manager kept unmapped (a tiling manager's hidden workspace) is only given back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/Window.h"
#include "platform/XDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "WindowsUnderX.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Takes the screen as a window manager does, frames a window already shown, as a manager started
// after it does, and carries out none of its requests. Its end is a kill's: only its connection
// closes, and the server gives the windows it framed back to the root window (its save-set).
class FramingManager {
public:
    explicit FramingManager(const std::string& display)
        : m_display(XOpenDisplay(display.c_str())) {}
    ~FramingManager() { Kill(); }
    FramingManager(const FramingManager&) = delete;
    FramingManager& operator=(const FramingManager&) = delete;

    bool Connected() const { return m_display != nullptr; }

    void Frame(Window client, int width, int height) {
        const Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
        const Window frame = XCreateSimpleWindow(m_display, root, 100, 100, unsigned(width),
                                                 unsigned(height + kTitleHeight), 0, 0, 0);
        XSelectInput(m_display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
        XAddToSaveSet(m_display, client);
        XReparentWindow(m_display, client, frame, 0, kTitleHeight);
        XMapWindow(m_display, frame);
        XSync(m_display, False);
    }

    void Hide(Window client) {
        XUnmapWindow(m_display, client);
        XSync(m_display, False);
    }

    void Kill() {
        if (m_display) XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    static constexpr int kTitleHeight = 20;
    ::Display* m_display;
};

class ManagerGoneWindowTest : public xvfb::WindowsUnderX {
protected:
    void SetUp() override {
        WindowsUnderX::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartScreen(kScreenWidth, kScreenHeight));
    }
};

TEST_F(ManagerGoneWindowTest, AWindowLetGoLateGetsWhatItAskedFor) {
    constexpr std::pair<int, int> kShown{800, 600}, kAsked{1280, 720};
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "the manager kept the window unmapped" : "the window shown");
        CQnWnd window;
        ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kShown.first, kShown.second),
                  nullptr);
        window.ShowWindow(platform::SW_SHOWDEFAULT);
        SDL_Window* sdl = platform::GetSdlWindow(window.GetHwnd());
        const Window xwindow = XWindowOf(window.GetHwnd());
        ASSERT_EQ(m_x->Size(xwindow), kShown);

        FramingManager manager(m_display.Name());
        ASSERT_TRUE(manager.Connected());
        manager.Frame(xwindow, kShown.first, kShown.second);
        ASSERT_TRUE(WaitFor([&] { return m_x->Reparented(xwindow); }));
        // The manager takes the request and answers nothing: the layer stops waiting.
        ASSERT_TRUE(platform::RequestWindowSize(sdl, kAsked.first, kAsked.second, 100));
        platform::PumpEvents();
        ASSERT_EQ(m_x->Size(xwindow), kShown);
        if (hidden) {
            manager.Hide(xwindow);
            // Heard before the manager goes, so that the giving back comes alone.
            ASSERT_TRUE(WaitFor([&] {
                platform::PumpEvents();
                return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN) != 0;
            }));
        }

        manager.Kill();
        EXPECT_TRUE(WaitFor([&] {
            platform::PumpEvents();
            return !m_x->Reparented(xwindow) && m_x->Size(xwindow) == kAsked;
        })) << "the window was left at "
            << m_x->Size(xwindow).first << "x" << m_x->Size(xwindow).second;
        window.Destroy();
    }
}

}  // namespace
