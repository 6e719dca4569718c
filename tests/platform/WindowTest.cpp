/*
 * Tests the platform layer's window emulation through one window class, registered once for the
 * suite, whose procedure logs every message into g_seen so tests can check what was sent and in
 * what order. Each test creates windows through Make, which records them for TearDown. TearDown
 * then destroys them, resets the desktop size, drains the queue and clears the log. The tests
 * cover class registration, extra window bytes, fitting windows to the desktop, point conversion,
 * title encoding, fullscreen popups, moves, activation, destruction and the default procedure.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Message.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// One log record; param holds lpCreateParams only for WM_NCCREATE and WM_CREATE, where lParam
// points at the creation structure, and is null for every other message.
struct Seen {
    UINT message;
    void* param;
};
// Shared by all tests through RecordingProc; some tests clear it just before the step they check
// so that creation messages are not counted.
std::vector<Seen> g_seen;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    void* param = nullptr;
    if (message == WM_NCCREATE || message == WM_CREATE) {
        param = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    }
    g_seen.push_back({message, param});
    // Rewrites the proposed rectangle in place, keeping its width and top but putting it at x 0: a
    // 200-wide window dragged to x 300 ends with left 0 and right 200.
    if (message == WM_MOVING) {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int32_t width = r->right - r->left;
        r->left = 0;  // pinned to the left edge
        r->right = width;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the class is still registered in every test; this is why the
    // first test's second registration fails.
    static void SetUpTestSuite() {
        WNDCLASSEXA wc;
        wc.lpfnWndProc = RecordingProc;
        // Four extra bytes per window: offset 0 can be set and read back, and offset 8 is refused
        // in the first test.
        wc.cbWndExtra = 4;
        wc.lpszClassName = "WindowTestClass";
        ASSERT_NE(RegisterClassExA(wc), 0);
    }
    void TearDown() override {
        for (HWND hwnd : m_windows) {
            DestroyWindow(hwnd);
        }
        SetDesktopSizeForTest(0, 0);
        MSG msg;
        // Drains whatever the destroyed windows left posted, so no message reaches the next test's
        // queue checks.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_seen.clear();
    }
    // A failed creation returns null and is not recorded; param reaches the procedure as
    // lpCreateParams.
    HWND Make(DWORD style, int32_t x, int32_t y, int32_t w, int32_t h, void* param = nullptr) {
        HWND hwnd = CreateWindowExA(0, "WindowTestClass", "title", style, x, y, w, h, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), param);
        if (hwnd != nullptr) {
            m_windows.push_back(hwnd);
        }
        return hwnd;
    }
    std::vector<HWND> m_windows;
};

TEST_F(WindowTest, ClassIsRegisteredOnceAndCreationPassesTheParameter) {
    WNDCLASSEXA again;
    again.lpfnWndProc = RecordingProc;
    // Despite the different case, this name collides with the registered class, so registration
    // returns 0 with ERROR_CLASS_ALREADY_EXISTS.
    again.lpszClassName = "windowtestclass";
    EXPECT_EQ(RegisterClassExA(again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    int marker = 0;
    HWND hwnd = Make(WS_CAPTION, 10, 10, 100, 100, &marker);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_NCCREATE);
    EXPECT_EQ(g_seen[0].param, &marker);
    EXPECT_EQ(g_seen[1].message, WM_CREATE);
    EXPECT_EQ(g_seen[1].param, &marker);

    // SetWindowLongPtrA returns the previous value, which is 0 for a fresh window's extra bytes.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, 0, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 1234);
    EXPECT_EQ(SetWindowLongPtrA(hwnd, 8, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CaptionedWindowsFitTheDesktopsUsableArea) {
    SetDesktopSizeForTest(1920, 1080);
    HWND fits = Make(WS_CAPTION, 320, 180, 1280, 720);
    RECT r;
    ASSERT_TRUE(GetWindowRect(fits, &r));
    EXPECT_EQ(r.left, 320);
    EXPECT_EQ(r.top, 180);
    ASSERT_TRUE(GetClientRect(fits, &r));
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1080);

    SetDesktopSizeForTest(1024, 768);
    // On a 1024x768 desktop the requested x is (1024-1280)/2 = -128; the layer moves the left edge
    // to 0 and narrows the width to 1024, while the 720 height fits and is kept.
    HWND shrunk = Make(WS_CAPTION, (1024 - 1280) / 2, (768 - 720) / 2, 1280, 720);
    ASSERT_TRUE(GetWindowRect(shrunk, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 720);
}

// The child's exit code sets bit 1 unless WM_DESTROY came first and the handle died, and bit 2 if
// SDL still reports a subsystem, so 0 means both held.
TEST_F(WindowTest, ShutdownDestroysTheWindowsLeftAndShutsSdlDown) {
    // In a child process: nothing of the layer is used after the shutdown.
    EXPECT_EXIT(
        {
            HWND hwnd = Make(WS_CAPTION, 0, 0, 100, 100);
            g_seen.clear();
            ShutdownPlatform();
            const bool destroyed =
                !g_seen.empty() && g_seen[0].message == WM_DESTROY && !IsWindow(hwnd);
            _exit((destroyed ? 0 : 1) | (SDL_WasInit(0) == 0 ? 0 : 2));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowTest, PointsConvertBetweenClientAndDesktop) {
    SetDesktopSizeForTest(1920, 1080);
    HWND hwnd = Make(WS_CAPTION, 100, 50, 640, 480);
    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    // The client origin matches the window position 100,50 here, so 10,20 becomes 110,70 and
    // converts back unchanged.
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 70);
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);

    ShowWindow(hwnd, SW_SHOW);
    SetActiveWindow(hwnd);
    ASSERT_TRUE(SetCursorPos(300, 200));
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 300);
    EXPECT_EQ(cursor.y, 200);
}

TEST_F(WindowTest, CaptionIsConvertedForTheDesktop) {
    HWND hwnd = Make(WS_CAPTION, 0, 0, 100, 100);
    const char* kTitle = "\x83\x65\x83\x58\x83\x67 1";  // テスト 1 in CP932
    ASSERT_TRUE(SetWindowTextA(hwnd, kTitle));
    // The length counts bytes: the six escaped bytes plus space and digit make 8.
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 8);
    char buffer[5];
    // A 5-byte buffer takes 4 bytes and the terminator, so the copy returns 4.
    EXPECT_EQ(GetWindowTextA(hwnd, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer), "\x83\x65\x83\x58");
    EXPECT_EQ(std::string(SDL_GetWindowTitle(GetSdlWindow(hwnd))), "テスト 1");
}

TEST_F(WindowTest, PopupOverTheWholeDisplayIsFullScreenUntilMovedAway) {
    SetDesktopSizeForTest(1920, 1080);
    HWND hwnd = Make(WS_POPUP, 0, 0, 640, 480);
    // A popup sized to the whole 1920x1080 desktop at the origin becomes fullscreen-desktop in
    // SDL; moving it to 800x600 at 10,10 clears that flag.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_NOZORDER));
    EXPECT_NE(SDL_GetWindowFlags(GetSdlWindow(hwnd)) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right, 1920);
    ASSERT_TRUE(MoveWindow(hwnd, 10, 10, 800, 600, false));
    EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(hwnd)) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 810);
}

TEST_F(WindowTest, MovingAskTheWindowWhereToGo) {
    SetDesktopSizeForTest(1920, 1080);
    HWND hwnd = Make(WS_CAPTION, 100, 100, 200, 200);
    // The test expects PumpEvents to turn the pushed MOVED event into WM_MOVING, so
    // RecordingProc's pinned rectangle decides the final position.
    SDL_SetWindowPosition(GetSdlWindow(hwnd), 300, 400);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(GetSdlWindow(hwnd));
    e.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_PushEvent(&e);
    PumpEvents();
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 0) << "the window moved itself back to the left edge";
    EXPECT_EQ(r.top, 400);
}

TEST_F(WindowTest, ActivationIsPostedAndDestroyingInvalidatesTheHandle) {
    HWND a = Make(WS_CAPTION, 0, 0, 100, 100);
    HWND b = Make(WS_CAPTION, 0, 0, 100, 100);
    MSG msg;
    // Drains the creation-time messages so only the activations below are collected.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetActiveWindow(a);
    SetActiveWindow(b);
    std::vector<std::pair<HWND, WPARAM>> activations;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_ACTIVATE) {
            activations.emplace_back(msg.hwnd, msg.wParam);
        }
    }
    const std::vector<std::pair<HWND, WPARAM>> expected = {
        {a, WA_ACTIVE}, {a, WA_INACTIVE}, {b, WA_ACTIVE}};
    EXPECT_EQ(activations, expected);

    PostMessage(b, WM_USER, 0, 0);
    g_seen.clear();
    EXPECT_TRUE(DestroyWindow(b));
    // Removed from m_windows so TearDown does not destroy it again.
    m_windows.pop_back();
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // Destroying b also dropped the WM_USER it had posted.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_DESTROY);
    EXPECT_EQ(g_seen[1].message, WM_NCDESTROY);
    EXPECT_FALSE(DestroyWindow(b));
}

TEST_F(WindowTest, DefaultProcedureClosesKeepsIconsAndPaints) {
    HWND hwnd = Make(WS_CAPTION, 0, 0, 100, 100);
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    bool painted = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Dispatching lets the default procedure handle WM_PAINT, after which none remains queued.
        painted = painted || msg.message == WM_PAINT;
        DispatchMessage(&msg);
    }
    EXPECT_TRUE(painted) << "a window shown the first time is painted";
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

    // Registered names compare without regard to case and get ids of 0xC000 or more.
    EXPECT_EQ(RegisterWindowMessageA("TaskbarButtonCreated"),
              RegisterWindowMessageA("taskbarbuttoncreated"));
    EXPECT_GE(RegisterWindowMessageA("TaskbarButtonCreated"), 0xC000u);

    // The default procedure destroys the window on WM_CLOSE; m_windows is then cleared so TearDown
    // skips it.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    m_windows.clear();
}

}  // namespace
