// The platform's windows on a real X display whose window manager (openbox) frames them: the
// frame is known before a window is first shown, a captioned window opens centred with its
// frame as the engine's window class places it, a desktop too small for the window and its
// frame shrinks it into the usable area, and a window that loses or regains its frame is placed
// right at once, even when openbox answers late. A size openbox grants late is the window's, with
// no earlier size asked after it, and the layer and SDL go on with the size the window has.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/XDisplay.h"

// Last: Xlib's macros would break the headers above.
#include "WindowsUnderX.h"

namespace {

constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;
// How long the layer is let wait for a window manager's answer where the test needs the answer
// within the wait: longer than any answer takes.
constexpr int kLongWaitMs = 120000;

struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// What a window asks of the window manager, as the display shows it.
using Asked = std::function<bool(const xvfb::Connection&)>;

// A frame, or none.
Asked AskedForFrame(Window window, bool framed) {
    return [window, framed](const xvfb::Connection& x) {
        const Atom motifHints = XInternAtom(x.Get(), "_MOTIF_WM_HINTS", False);
        const std::vector<long> hints = x.Longs(window, "_MOTIF_WM_HINTS", motifHints);
        return hints.size() == 5 && (hints[0] & 2) != 0 && (hints[2] != 0) == framed;
    };
}

// A client area of width × height: a window of a fixed size says it in its size hints (ICCCM
// WM_SIZE_HINTS: flags, then the minimum size at 5 and 6 when flag 16 is set).
Asked AskedForSize(Window window, int width, int height) {
    return [window, width, height](const xvfb::Connection& x) {
        const std::vector<long> hints = x.Longs(window, "WM_NORMAL_HINTS", XA_WM_SIZE_HINTS);
        return hints.size() >= 9 && (hints[0] & 16) != 0 && hints[5] == width && hints[6] == height;
    };
}

// Holds the window manager still from its construction until the window has asked for what
// `asked` looks for (read on a connection of its own) and a while after; the destructor waits
// until it goes on.
class LateManager {
public:
    LateManager(xvfb::Child& manager, const std::string& display, Asked asked)
        : m_manager(manager) {
        EXPECT_TRUE(manager.Pause()) << "the window manager ended";
        m_resumer = std::thread([this, display, asked] {
            const xvfb::Connection x(display);
            EXPECT_TRUE(xvfb::WaitFor([&] { return asked(x); }, std::chrono::seconds(30)))
                << "the window did not ask";
            std::this_thread::sleep_for(kLateness);
            m_manager.Resume();
        });
    }
    ~LateManager() { m_resumer.join(); }
    LateManager(const LateManager&) = delete;
    LateManager& operator=(const LateManager&) = delete;

    // Late: a window manager that is not held answers within a fraction of this.
    static constexpr auto kLateness = std::chrono::milliseconds(1500);

private:
    xvfb::Child& m_manager;
    std::thread m_resumer;
};

class WindowFrameTest : public xvfb::WindowsUnderX {
protected:
    void SetUp() override {
        if (!platform::FindProgram("Xvfb") || !platform::FindProgram("openbox"))
            FAIL() << "Xvfb and openbox (packages xvfb and openbox) are needed";
        WindowsUnderX::SetUp();
    }

    // A screen of width × height managed by openbox, which keeps `panel` pixels at the bottom
    // free as a panel would; this process's windows go to it.
    void StartOpenboxDesktop(int width, int height, int panel) {
        const std::string config = (m_home / "rc.xml").string();
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                 "<margins><bottom>"
                              << panel << "</bottom></margins></openbox_config>\n";
        ASSERT_NO_FATAL_FAILURE(StartDesktop(width, height, {"openbox", "--config-file", config}));
        const std::vector<long> expected = {0, 0, width, height - panel};
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<long> area = m_x->Longs(m_x->Root(), "_NET_WORKAREA", XA_CARDINAL);
            return area.size() >= 4 &&
                   std::vector<long>(area.begin(), area.begin() + 4) == expected;
        })) << "openbox did not set the work area";
    }

    // The frame the window manager drew around the window, once it has.
    std::optional<Frame> WaitForFrame(Window window) const {
        std::vector<long> extents;
        if (!WaitFor([&] {
                extents = m_x->Longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
                return extents.size() == 4 && extents[2] > 0;
            }))
            return std::nullopt;
        return Frame{int(extents[0]), int(extents[1]), int(extents[2]), int(extents[3])};
    }

    // Waits until openbox has dealt with everything sent to it before: it manages a window
    // mapped after it.
    void AwaitOpenboxCaughtUp() const {
        ::Display* display = m_x->Get();
        const Window probe = XCreateSimpleWindow(display, m_x->Root(), 0, 0, 16, 16, 0, 0, 0);
        XMapWindow(display, probe);
        XSync(display, False);
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        EXPECT_TRUE(WaitFor([&] { return !m_x->Longs(probe, "WM_STATE", wmState).empty(); }))
            << "openbox did not take the probe window";
        XDestroyWindow(display, probe);
        XSync(display, False);
    }

    // The layer's client area and SDL's size of the window (its renderer's) are `size`.
    static void ExpectClientArea(const CQnWnd& window, std::pair<int, int> size) {
        RECT client{};
        platform::GetClientRect(window.GetHwnd(), &client);
        EXPECT_EQ(std::make_pair(int(client.right), int(client.bottom)), size);
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(platform::GetSdlWindow(window.GetHwnd()), &width, &height);
        EXPECT_EQ(std::make_pair(width, height), size) << "SDL's renderer would miss the window";
    }
};

TEST_F(WindowFrameTest, ACaptionedWindowOpensCentredWithTheFrameItWasPlacedWith) {
    constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
    StartOpenboxDesktop(kScreenWidth, kScreenHeight, 0);
    // Known before any window was shown: openbox draws a caption.
    RECT outer{0, 0, kGameWidth, kGameHeight};
    ASSERT_TRUE(platform::AdjustWindowRectEx(
        &outer, platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX, false, 0));
    EXPECT_LT(outer.top, 0);

    CQnWnd window;
    ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight), nullptr);
    window.ShowWindow(platform::SW_SHOWDEFAULT);
    const Window xwindow = XWindowOf(window.GetHwnd());
    ASSERT_NE(xwindow, 0u);
    const std::optional<Frame> frame = WaitForFrame(xwindow);
    ASSERT_TRUE(frame) << "openbox never framed the window";
    EXPECT_EQ(outer.left, -frame->left);
    EXPECT_EQ(outer.top, -frame->top);
    EXPECT_EQ(outer.right, kGameWidth + frame->right);
    EXPECT_EQ(outer.bottom, kGameHeight + frame->bottom);

    // The whole window, frame included, centred on the screen.
    const int outerWidth = kGameWidth + frame->left + frame->right;
    const int outerHeight = kGameHeight + frame->top + frame->bottom;
    const std::pair<int, int> client{(kScreenWidth - outerWidth) / 2 + frame->left,
                                     (kScreenHeight - outerHeight) / 2 + frame->top};
    WaitFor([&] { return m_x->Origin(xwindow) == client; });
    EXPECT_EQ(m_x->Origin(xwindow), client);
    EXPECT_EQ(m_x->Size(xwindow), std::make_pair(kGameWidth, kGameHeight));

    // The layer's own rectangles agree with the desktop once it has heard of the move.
    const RECT expected{client.first - frame->left, client.second - frame->top,
                        client.first + kGameWidth + frame->right,
                        client.second + kGameHeight + frame->bottom};
    RECT rect{};
    WaitFor([&] {
        platform::PumpEvents();
        window.GetWindowRect(&rect);
        return rect.left == expected.left && rect.top == expected.top;
    });
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.right, expected.right);
    EXPECT_EQ(rect.bottom, expected.bottom);
    POINT origin{0, 0};
    window.ClientToScreen(&origin);
    EXPECT_EQ(origin.x, client.first);
    EXPECT_EQ(origin.y, client.second);
    window.Destroy();
}

TEST_F(WindowFrameTest, AWindowWhoseFrameDoesNotFitTheUsableAreaIsShrunkIntoIt) {
    // 1366 × 768 with a 40-pixel panel: 728 rows are usable, fewer than the window and its
    // caption need.
    constexpr int kScreenWidth = 1366, kUsableHeight = 728;
    StartOpenboxDesktop(kScreenWidth, 768, 768 - kUsableHeight);
    CQnWnd window;
    ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight), nullptr);
    RECT outer{};
    window.GetWindowRect(&outer);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.bottom, kUsableHeight);
    RECT client{};
    window.GetClientRect(&client);
    EXPECT_EQ(client.right, kGameWidth);
    EXPECT_LT(client.bottom, kGameHeight);

    window.ShowWindow(platform::SW_SHOWDEFAULT);
    const Window xwindow = XWindowOf(window.GetHwnd());
    const std::optional<Frame> frame = WaitForFrame(xwindow);
    ASSERT_TRUE(frame) << "openbox never framed the window";
    EXPECT_EQ(client.bottom, kUsableHeight - frame->top - frame->bottom);
    // Frame and all inside the usable area.
    WaitFor([&] { return m_x->Origin(xwindow).second == frame->top; });
    EXPECT_EQ(m_x->Origin(xwindow).second, frame->top);
    EXPECT_EQ(m_x->Size(xwindow).second + frame->top + frame->bottom, kUsableHeight);
    window.Destroy();
}

TEST_F(WindowFrameTest, AShownWindowThatLosesOrRegainsItsFrameGoesWhereItIsPlacedNext) {
    // As the graphics layer switches between the window and the scaled window: placed right
    // after the change, the window must not miss by the frame it had or did not have before,
    // however late openbox answers.
    constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
    StartOpenboxDesktop(kScreenWidth, kScreenHeight, 0);
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "openbox answering late" : "openbox answering at once");
        CQnWnd window;
        ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight),
                  nullptr);
        window.ShowWindow(platform::SW_SHOWDEFAULT);
        const Window xwindow = XWindowOf(window.GetHwnd());
        const std::optional<Frame> frame = WaitForFrame(xwindow);
        ASSERT_TRUE(frame) << "openbox never framed the window";
        SDL_Window* sdl = platform::GetSdlWindow(window.GetHwnd());

        std::optional<LateManager> held;
        if (late) held.emplace(m_manager, m_display.Name(), AskedForFrame(xwindow, false));
        platform::SetSdlWindowFramed(sdl, false);
        held.reset();
        SDL_SetWindowPosition(sdl, 0, 0);
        SDL_SetWindowSize(sdl, kScreenWidth, kScreenHeight);
        WaitFor([&] { return m_x->Origin(xwindow) == std::make_pair(0, 0); });
        EXPECT_EQ(m_x->Origin(xwindow), std::make_pair(0, 0));
        // The layer's rectangle has no frame any more either, although the style still asks for
        // a caption.
        RECT rect{};
        WaitFor([&] {
            platform::PumpEvents();
            window.GetWindowRect(&rect);
            return rect.left == 0 && rect.top == 0;
        });
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, kScreenWidth);
        EXPECT_EQ(rect.bottom, kScreenHeight);

        if (late) held.emplace(m_manager, m_display.Name(), AskedForFrame(xwindow, true));
        platform::SetSdlWindowFramed(sdl, true);
        held.reset();
        SDL_SetWindowSize(sdl, kGameWidth, kGameHeight);
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(sdl, &top, &left, nullptr, nullptr);
        EXPECT_EQ(std::make_pair(left, top), std::make_pair(frame->left, frame->top));
        const std::pair<int, int> client{100 + frame->left, 50 + frame->top};
        SDL_SetWindowPosition(sdl, client.first, client.second);
        WaitFor([&] { return m_x->Origin(xwindow) == client; });
        EXPECT_EQ(m_x->Origin(xwindow), client);
        window.Destroy();
    }
}

TEST_F(WindowFrameTest, ASizeOpenboxGrantsLateIsKeptAndTheLayerFollowsTheWindow) {
    constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
    constexpr std::pair<int, int> kSmall{800, 600}, kGame{kGameWidth, kGameHeight};
    StartOpenboxDesktop(kScreenWidth, kScreenHeight, 0);
    // openbox answers while the layer waits for it, or only after the layer has stopped waiting.
    for (const bool beyondTheWait : {false, true}) {
        SCOPED_TRACE(beyondTheWait ? "answer after the layer's wait" : "answer during the wait");
        CQnWnd window;
        ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight),
                  nullptr);
        window.ShowWindow(platform::SW_SHOWDEFAULT);
        const Window xwindow = XWindowOf(window.GetHwnd());
        ASSERT_TRUE(WaitForFrame(xwindow)) << "openbox never framed the window";
        SDL_Window* sdl = platform::GetSdlWindow(window.GetHwnd());
        platform::SetSdlWindowSize(sdl, kSmall.first, kSmall.second);
        ASSERT_EQ(m_x->Size(xwindow), kSmall) << "openbox did not resize the window";
        ExpectClientArea(window, kSmall);

        if (beyondTheWait) {
            ASSERT_TRUE(m_manager.Pause()) << "openbox ended";
            platform::SetSdlWindowSize(sdl, kGameWidth, kGameHeight);
            // No answer: the layer goes on with the size the window still has.
            EXPECT_EQ(m_x->Size(xwindow), kSmall);
            ExpectClientArea(window, kSmall);
            m_manager.Resume();
        } else {
            // A wait that outlasts any answer, so that openbox answers within it however loaded
            // the machine is.
            const LateManager held(m_manager, m_display.Name(),
                                   AskedForSize(xwindow, kGameWidth, kGameHeight));
            platform::RequestWindowSize(sdl, kGameWidth, kGameHeight, kLongWaitMs);
            ExpectClientArea(window, kGame);
        }
        // The asked size, not the one before it, once openbox has dealt with all that was sent;
        // the layer hears of it as of any resize.
        AwaitOpenboxCaughtUp();
        EXPECT_EQ(m_x->Size(xwindow), kGame);
        RECT client{};
        WaitFor([&] {
            platform::PumpEvents();
            window.GetClientRect(&client);
            return client.right == kGameWidth && client.bottom == kGameHeight;
        });
        ExpectClientArea(window, kGame);
        window.Destroy();
    }
}

// Full screen is the window manager's to give, whenever it does: SDL, asked for it, took the
// screen's size for the window's own at once, and when openbox gave it late, SDL saw no change
// and its renderer went on drawing for the window as it had been.
TEST_F(WindowFrameTest, FullScreenOpenboxGivesLateIsTheWindowsSizeWhenItComes) {
    constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
    constexpr std::pair<int, int> kGame{kGameWidth, kGameHeight},
        kScreen{kScreenWidth, kScreenHeight};
    StartOpenboxDesktop(kScreenWidth, kScreenHeight, 0);
    CQnWnd window;
    ASSERT_NE(window.Create(platform::GetModuleHandleA(nullptr), kGameWidth, kGameHeight), nullptr);
    window.ShowWindow(platform::SW_SHOWDEFAULT);
    const Window xwindow = XWindowOf(window.GetHwnd());
    ASSERT_TRUE(WaitForFrame(xwindow)) << "openbox never framed the window";
    SDL_Window* sdl = platform::GetSdlWindow(window.GetHwnd());
    // The sizes SDL tells its renderer of.
    std::vector<std::pair<int, int>> told;
    const SDL_EventFilter watch = [](void* sizes, SDL_Event* e) {
        if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            static_cast<std::vector<std::pair<int, int>>*>(sizes)->emplace_back(e->window.data1,
                                                                                e->window.data2);
        return 0;
    };
    SDL_AddEventWatch(watch, &told);

    ASSERT_TRUE(m_manager.Pause()) << "openbox ended";
    platform::SetSdlWindowFullScreen(sdl, true);
    platform::PumpEvents();
    // No answer yet: the layer and SDL go on with the size the window has.
    EXPECT_EQ(m_x->Size(xwindow), kGame);
    ExpectClientArea(window, kGame);
    told.clear();
    m_manager.Resume();

    RECT client{};
    EXPECT_TRUE(WaitFor([&] {
        platform::PumpEvents();
        window.GetClientRect(&client);
        return m_x->Size(xwindow) == kScreen && client.right == kScreenWidth &&
               client.bottom == kScreenHeight;
    })) << "openbox's full screen never reached the layer";
    ExpectClientArea(window, kScreen);
    EXPECT_NE(std::find(told.begin(), told.end(), kScreen), told.end())
        << "SDL never told its renderer of the size the window got";
    SDL_DelEventWatch(watch, &told);
    window.Destroy();
}

}  // namespace
