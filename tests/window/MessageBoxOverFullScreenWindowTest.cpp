// A message box without owner while the program's window is held in full screen (the game's
// scaled window), as the game's error boxes come: it is the program's own, and goes over that
// window, which i3 keeps over every other window of the screen, a box beside it never mapped (and
// SDL waiting for good for it to be).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Window.h"

// Last: Xlib's macros would break the headers above.
#include "WindowsUnderX.h"

namespace {

using namespace platform;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

class MessageBoxOverFullScreenWindowTest : public xvfb::WindowsUnderX {
protected:
    void SetUp() override {
        if (!FindProgram("Xvfb") || !FindProgram("i3"))
            FAIL() << "Xvfb and i3 (packages xvfb and i3-wm) are needed";
        WindowsUnderX::SetUp();
    }
};

TEST_F(MessageBoxOverFullScreenWindowTest, ABoxWithoutOwnerIsShownOverTheFullScreenWindow) {
    const std::string config = (m_home / "i3.conf").string();
    std::ofstream(config) << "font pango:monospace 8\n"
                             "for_window [class=\".*\"] floating enable\n";
    ASSERT_NO_FATAL_FAILURE(StartDesktop(kScreenWidth, kScreenHeight, {"i3", "-c", config}));

    // The program, in a copy of this process: its window in full screen, then the box.
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CQnWnd window;
        if (window.Create(GetModuleHandleA(nullptr), 1280, 720) == nullptr) _exit(100);
        window.ShowWindow(SW_SHOWDEFAULT);
        SetSdlWindowFullScreen(GetSdlWindow(window.GetHwnd()), true);
        RECT client{};
        if (!WaitFor([&] {
                PumpEvents();
                window.GetClientRect(&client);
                return client.right == kScreenWidth && client.bottom == kScreenHeight;
            }))
            _exit(101);
        _exit(MessageBoxA(nullptr, Utf8ToCp932("SystemDataの書き出しに失敗しました").c_str(),
                          Utf8ToCp932("システムエラー").c_str(), MB_ICONHAND | MB_SETFOREGROUND));
    }
    xvfb::Child program;
    program.Adopt(pid);

    // What the player sees: the program's second window, its box, shown.
    Window box = 0;
    const bool shown = program.WaitWhileRunning(
        [&] {
            const std::vector<Window> windows = m_x->ClientsOf(pid);
            if (windows.size() != 2) return false;
            box = windows[1];
            return m_x->Viewable(box);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(shown) << (program.Running() ? "the box was not shown over the window"
                                             : "the program ended before its box showed");
    m_x->AskToClose(box);
    program.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(program.WaitStatus()) << "the box was not closed";
    EXPECT_TRUE(WIFEXITED(*program.WaitStatus()) && WEXITSTATUS(*program.WaitStatus()) == IDOK);
}

}  // namespace
