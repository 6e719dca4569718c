/*
 * Tests CQnWnd, which registers a window class, creates a window with a centred client area and
 * routes that window's messages to virtual handlers on the owning object. It finds that object
 * through a pointer stored at offset 0 of the window's extra data. RecordingWnd logs which hooks
 * and handlers run, and Drain pumps the queue so posted messages reach them. The desktop size is
 * faked with SetDesktopSizeForTest, and TearDown resets it and drains leftover messages after
 * every test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/CQnWnd.h"
#include "platform/Message.h"

using namespace platform;

namespace {

// Each override logs its name and calls through to CQnWnd where a base handler exists, so creation
// and destruction keep working.
class RecordingWnd : public CQnWnd {
public:
    std::vector<std::string> calls;

    LRESULT OnCreate(CREATESTRUCTA* cs) override {
        calls.push_back("create");
        return CQnWnd::OnCreate(cs);
    }
    void OnDestroy() override {
        calls.push_back("destroy");
        CQnWnd::OnDestroy();
    }
    void OnPaint(HDC dc) override { calls.push_back(dc != nullptr ? "paint" : "paint without dc"); }
    void PreCreateWindow(CREATESTRUCTA& cs) override {
        calls.push_back("precreate");
        // This added style bit appears in the window style that the first test reads back.
        cs.style |= WS_MAXIMIZEBOX;
    }
    void PreRegisterClass(WNDCLASSEXA& wc) override {
        calls.push_back("preregister");
        wc.hCursor = nullptr;
    }
};

// Removes and dispatches every queued message, including WM_QUIT, and uses quit only to report
// that WM_QUIT passed by.
void Drain(bool* quit = nullptr) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT && quit != nullptr) {
            *quit = true;
        }
        DispatchMessage(&msg);
    }
}

class CQnWndTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetDesktopSizeForTest(0, 0);
        Drain();
    }
};

TEST_F(CQnWndTest, CreateCentresTheClientAreaAndRoutesTheWindowsMessages) {
    SetDesktopSizeForTest(1920, 1080);
    RecordingWnd wnd;
    HWND hwnd = wnd.Create(GetModuleHandleA(nullptr), 1280, 720);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(wnd.GetHwnd(), hwnd);
    // Class registration hooks run before creation hooks, and both run before OnCreate.
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"preregister", "precreate", "create"}));
    RECT r;
    ASSERT_TRUE(wnd.GetWindowRect(&r));
    // Centring a 1280 by 720 client area on a 1920 by 1080 desktop: (1920 − 1280) / 2 = 320 and
    // (1080 − 720) / 2 = 180.
    EXPECT_EQ(r.left, 320);
    EXPECT_EQ(r.top, 180);
    ASSERT_TRUE(wnd.GetClientRect(&r));
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 720);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_EQ(reinterpret_cast<CQnWnd*>(GetWindowLongPtrA(hwnd, 0)), &wnd);
    // Create on an object that already has a window returns the existing handle, and the new size
    // is ignored.
    EXPECT_EQ(wnd.Create(GetModuleHandleA(nullptr), 640, 480), hwnd) << "exists already";

    wnd.ShowWindow(SW_SHOW);
    wnd.calls.clear();
    Drain();
    // ShowWindow queues a paint that only arrives during Drain, with a device context.
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"paint"}));

    bool quit = false;
    wnd.calls.clear();
    EXPECT_TRUE(wnd.Destroy());
    Drain(&quit);
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"destroy"}));
    EXPECT_TRUE(quit) << "destroying the window posts WM_QUIT";
}

TEST_F(CQnWndTest, ADesktopTooSmallGivesANarrowerClientArea) {
    SetDesktopSizeForTest(1024, 768);
    CQnWnd wnd;
    ASSERT_NE(wnd.Create(GetModuleHandleA(nullptr), 1280, 720), nullptr);
    RECT r;
    wnd.GetClientRect(&r);
    // The 1280 width does not fit on a 1024 desktop, so it is cut to 1024 and the window is placed
    // at left 0; the 720 height fits.
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 720);
    RECT w;
    wnd.GetWindowRect(&w);
    EXPECT_EQ(w.left, 0);
    wnd.Destroy();
}

TEST_F(CQnWndTest, SecondWindowOfTheClassIsAcceptedButCreateExWantsANewClass) {
    CQnWnd first, second, third;
    ASSERT_NE(first.Create(GetModuleHandleA(nullptr), 200, 100), nullptr);
    ASSERT_NE(second.Create(GetModuleHandleA(nullptr), CW_USEDEFAULT, 0), nullptr);
    CREATESTRUCTA cs;
    cs.cx = cs.cy = 100;
    // CreateEx registers the class itself and fails because Create has already registered it.
    EXPECT_EQ(third.CreateEx(cs), nullptr) << "the class exists";
    first.Destroy();
    second.Destroy();
}

TEST_F(CQnWndTest, CaptionIsFormattedAndRectanglesConvert) {
    SetDesktopSizeForTest(1920, 1080);
    CQnWnd wnd;
    ASSERT_NE(wnd.Create(GetModuleHandleA(nullptr), 400, 300), nullptr);
    ASSERT_TRUE(wnd.SetWindowText("%s Version: %d.%d", "GAME", 1, 2));
    char text[64];
    // The caption is formatted printf-style, and GetWindowText returns the 17 characters it
    // copied.
    EXPECT_EQ(wnd.GetWindowText(text, sizeof(text)), 17);
    EXPECT_STREQ(text, "GAME Version: 1.2");
    const std::string longText(2000, 'x');
    wnd.SetWindowText("%s", longText.c_str());
    // Formatted captions stop at 1023 characters, and a null format empties the caption.
    EXPECT_EQ(wnd.GetWindowTextLength(), 1023);
    wnd.SetWindowText(nullptr);
    EXPECT_EQ(wnd.GetWindowTextLength(), 0);

    RECT r{10, 20, 30, 40};
    ASSERT_TRUE(wnd.ClientToScreenRect(&r));
    // The window sits at (1920 − 400) / 2 = 760 and (1080 − 300) / 2 = 390, so client point (10,
    // 20) maps to screen point (770, 410).
    EXPECT_EQ(r.left, 770);
    EXPECT_EQ(r.top, 410);
    EXPECT_EQ(r.right, 790);
    EXPECT_EQ(r.bottom, 430);
    ASSERT_TRUE(wnd.ScreenToClientRect(&r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 40);

    wnd.MoveWindow(0, 0, 400, 300, false);
    // CenterWindow brings the window back from (0, 0) to the centred position 760, 390.
    ASSERT_TRUE(wnd.CenterWindow());
    wnd.GetWindowRect(&r);
    EXPECT_EQ(r.left, 760);
    EXPECT_EQ(r.top, 390);
    wnd.Destroy();
}

TEST_F(CQnWndTest, FontIsSetLaterAndIconsAtOnce) {
    CQnWnd wnd;
    ASSERT_NE(wnd.Create(GetModuleHandleA(nullptr), 100, 100), nullptr);
    auto* font = reinterpret_cast<HFONT>(0x1234);
    // SetFont posts WM_SETFONT and returns 1 at once, so GetFont sees the new font only after the
    // queue is drained.
    EXPECT_EQ(wnd.SetFont(font, true), 1);
    EXPECT_EQ(wnd.GetFont(), nullptr) << "WM_SETFONT is posted";
    Drain();
    EXPECT_EQ(wnd.GetFont(), font);

    auto* icon = reinterpret_cast<HICON>(0x5678);
    // SetIcon applies at once and returns the previous small icon, which is none; the big icon is
    // left unset.
    EXPECT_EQ(wnd.SetIcon(icon, false), nullptr);
    EXPECT_EQ(wnd.GetIcon(false), icon);
    EXPECT_EQ(wnd.GetIcon(true), nullptr);
    EXPECT_FALSE(wnd.Attach(nullptr));
    wnd.Destroy();
}

TEST_F(CQnWndTest, WindowsOfTheClassWithoutAnObjectUseTheDefaultProcedure) {
    CQnWnd wnd;  // registers the class
    ASSERT_NE(wnd.Create(GetModuleHandleA(nullptr), 100, 100), nullptr);
    // A window of the same class made directly has no object pointer, so WM_SETTEXT falls through
    // to the default procedure, which sets the caption.
    HWND bare = CreateWindowExA(0, "QnWndClass", "bare", WS_CAPTION, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(SendMessageA(bare, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("changed")), 1);
    char text[16];
    GetWindowTextA(bare, text, sizeof(text));
    EXPECT_STREQ(text, "changed");
    DestroyWindow(bare);
    wnd.Destroy();
}

// A window that outlives its object (a message already posted to it) falls back to the default
// procedure instead of calling into the destroyed object.
TEST_F(CQnWndTest, AWindowOutlivingItsObjectNoLongerRoutesToIt) {
    HWND hwnd = nullptr;
    {
        auto wnd = std::make_unique<RecordingWnd>();
        hwnd = wnd->Create(GetModuleHandleA(nullptr), 100, 100);
        ASSERT_NE(hwnd, nullptr);
        PostMessage(hwnd, WM_PAINT, 0, 0);
    }
    // The object's destruction cleared the pointer slot while the window itself still exists, so
    // the queued WM_PAINT drained next never touches the freed object.
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 0);
    Drain();
    DestroyWindow(hwnd);
}

}  // namespace
