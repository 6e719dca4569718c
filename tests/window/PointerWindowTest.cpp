// The pointer on a real X display: inside the program's window as the window's events tell it,
// outside it where it really is. SDL keeps a pointer that left the window at the window's edge,
// where the mouse device would have it point at whatever is drawn there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/CDIMouse.h"
#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/Process.h"
#include "platform/Window.h"

// Last: Xlib's macros would break the headers above.
#include "WindowsUnderX.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class PointerWindowTest : public xvfb::WindowsUnderX {
protected:
    void SetUp() override {
        if (!platform::FindProgram("Xvfb") || !platform::FindProgram("xdotool"))
            FAIL() << "Xvfb and xdotool (packages xvfb and xdotool) are needed";
        WindowsUnderX::SetUp();
    }

    // The player's hand: xdotool moves the pointer through the server as a device does.
    void MovePointer(int x, int y) {
        std::vector<std::string> env;
        for (const std::string& entry : xvfb::CopyEnv())
            if (entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
        env.push_back("DISPLAY=" + m_display.Name());
        xvfb::Child tool;
        ASSERT_TRUE(
            tool.Start({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, env));
        tool.WaitForEnd(std::chrono::seconds(60));
        ASSERT_TRUE(tool.WaitStatus()) << "xdotool did not end";
    }
};

TEST_F(PointerWindowTest, APointerOutsideTheWindowIsWhereItIs) {
    ASSERT_NO_FATAL_FAILURE(StartScreen(1920, 1080));
    CQnWnd window;
    ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kWidth, kHeight), nullptr);
    window.ShowWindow(platform::SW_SHOWDEFAULT);
    window.SetActiveWindow();
    const Window xwindow = XWindowOf(window.GetHwnd());
    const auto [left, top] = m_x->Origin(xwindow);
    CDIMouse mouse;
    ASSERT_TRUE(mouse.Init(window.GetHwnd()));
    ASSERT_TRUE(mouse.Acquire());

    // Client points, in this order: the pointer goes in, then out past each edge, then from one
    // point outside to another.
    const struct {
        const char* name;
        int x, y;
    } points[] = {{"inside, by the right edge", kWidth - 10, 400},
                  {"5 pixels right of the window", kWidth + 4, 400},
                  {"50 pixels right of the window", kWidth + 49, 400},
                  {"inside, by the top edge", 640, 3},
                  {"above the window", 640, -30},
                  {"inside, by the left edge", 2, 300},
                  {"left of the window", -5, 300},
                  {"below the window", 100, kHeight + 20}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        ASSERT_NO_FATAL_FAILURE(MovePointer(left + p.x, top + p.y));
        POINT screen{}, client{};
        const bool told = WaitFor([&] {
            platform::PumpEvents();
            mouse.Update();
            mouse.GetPosition(&client);
            return client.x == p.x && client.y == p.y;
        });
        EXPECT_TRUE(told) << "the mouse had the pointer at " << client.x << "," << client.y;
        ASSERT_TRUE(platform::GetCursorPos(&screen));
        EXPECT_EQ(screen.x, left + p.x);
        EXPECT_EQ(screen.y, top + p.y);
    }
    mouse.Release();
    window.Destroy();
}

}  // namespace
