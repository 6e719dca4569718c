// The platform's windows under a window manager that decides their size itself (matchbox gives
// every window the screen below its title bar): a size it refuses is not taken for the window's
// own, so the layer and SDL's renderer go on with the client area the window really has.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/XDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "WindowsUnderX.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;

class ManagedSizeWindowTest : public xvfb::WindowsUnderX {
protected:
    void SetUp() override {
        if (!platform::FindProgram("Xvfb") || !platform::FindProgram("matchbox-window-manager"))
            FAIL() << "Xvfb and matchbox (packages xvfb and matchbox-window-manager) are needed";
        WindowsUnderX::SetUp();
        StartDesktop(kScreenWidth, kScreenHeight, {"matchbox-window-manager"});
    }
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

// matchbox refuses a size with a synthetic ConfigureNotify of the geometry the window keeps
// (ICCCM): that is its answer, and the wait for it ends there. Taken for no answer, every
// refusal would cost the whole wait, here far longer than any answer takes.
TEST_F(ManagedSizeWindowTest, ARefusalEndsTheWaitForTheAnswer) {
    CQnWnd window;
    ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight), nullptr);
    window.ShowWindow(platform::SW_SHOWDEFAULT);
    const Window xwindow = XWindowOf(window.GetHwnd());
    std::pair<int, int> kept;
    ASSERT_TRUE(WaitFor([&] {
        kept = m_x->Size(xwindow);
        return kept.first > kGameWidth;
    })) << "matchbox did not size the window";

    constexpr auto kWait = std::chrono::seconds(120);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::RequestWindowSize(platform::GetSdlWindow(window.GetHwnd()), kGameWidth,
                                            kGameHeight,
                                            int(kWait / std::chrono::milliseconds(1))));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, kWait / 2) << "the refusal was not taken for matchbox's answer";
    EXPECT_EQ(m_x->Size(xwindow), kept) << "matchbox let the window be resized";
    window.Destroy();
}

}  // namespace
