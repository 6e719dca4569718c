// The built program on the demo data under window managers that decide its window's size
// themselves: matchbox gives every window the whole screen below its title bar, as tiling
// managers do, and the picture is drawn where it fits in the window; the title's buttons must
// answer the pointer where they are drawn, before and after Alt+Enter switched to the scaled
// window and back. The scaled window covers the screen as the desktop's full screen, so a window
// manager keeps its panels under it (openbox holds it in _NET_WM_STATE_FULLSCREEN). A window
// manager that answers late (stopped, loaded) still gives the window back framed at the game's
// size, and the scaled window its whole picture, answering where it is drawn (i3, every window
// floating); one killed during a switch leaves the window on the screen in its mode's size.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/Process.h"
#include "platform/image/PngIO.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

// The title's main menu: six plates over their buttons' rectangles, 611 to 663 high; the points
// at x = 200 + 183 n and 156 + 183 n lie on plate n. A plate under the pointer turns from white
// to a purple gradient, which is this colour above the text.
constexpr int kPlates = 6;
constexpr uint32_t kHoveredPlate = 0xC47DD0;

class WindowManagerWindowTest : public xvfb::GameUnderX {
protected:
    static Probe PlateCentre(int n) { return {200 + 183 * n, 637, 0}; }
    static Probe HoverProbe(int n) { return {156 + 183 * n, 626, kHoveredPlate}; }

    // Where the game's picture is on the screen.
    struct Area {
        int left = 0, top = 0, width = 0, height = 0;

        int X(int gameX) const { return left + gameX * width / kGameWidth; }
        int Y(int gameY) const { return top + gameY * height / kGameHeight; }
    };

    void SetUp() override {
        if (!platform::FindProgram("xdotool")) FAIL() << "xdotool (package xdotool) is needed";
        GameUnderX::SetUp();
    }

    void TearDown() override {
        m_game.Stop();
        m_manager.Stop();
        m_x.reset();
        GameUnderX::TearDown();
    }

    void StartManager(const std::vector<std::string>& argv, bool ewmh = true) {
        ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(m_manager, argv, ewmh));
        if (!m_x) m_x = std::make_unique<xvfb::Connection>(m_display.Name());
        ASSERT_NE(m_x->Get(), nullptr);
    }

    // i3 with every window floating, as a stacking manager keeps them: framed at the size they
    // ask for, full screen when they ask for it.
    void StartI3() {
        const std::string config = (m_home / "i3.conf").string();
        std::ofstream(config) << "font pango:monospace 8\n"
                                 "for_window [class=\".*\"] floating enable\n";
        StartManager({"i3", "-c", config});
    }

    // i3, and the game at its title in a framed window: `window` is the game's.
    void StartAtTheTitleUnderI3(Window& window) {
        StartI3();
        StartGame();
        auto framed = [&](Window w, const Area& client) { return Framed(w, client); };
        ASSERT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-title.png"))
            << "the title did not show in the window (last screen in window-manager-title.png)";
        const std::optional<Window> found = GameWindow(*m_x);
        ASSERT_TRUE(found);
        window = *found;
    }

    // Alt+Enter with the pointer away from the plates: an Enter the game takes for a click
    // (pressed and let go with Alt within one of its ticks, as xdotool does on a busy machine)
    // must not press one.
    void AltEnter() {
        if (const std::optional<Window> window = GameWindow(*m_x)) {
            const Area picture = PictureArea(ClientArea(*window));
            Xdotool({"mousemove", std::to_string(picture.X(640)), std::to_string(picture.Y(450))});
        }
        Xdotool({"key", "alt+Return"});
    }

    // The window manager holds the window in the desktop's full screen.
    bool InFullScreen(Window window) const {
        const Atom fullScreenState = XInternAtom(m_x->Get(), "_NET_WM_STATE_FULLSCREEN", False);
        const std::vector<long> state = m_x->Longs(window, "_NET_WM_STATE", XA_ATOM);
        return std::find(state.begin(), state.end(), long(fullScreenState)) != state.end();
    }
    // A framed window of the game's size, not in full screen.
    bool Framed(Window window, const Area& client) const {
        return !InFullScreen(window) && client.width == kGameWidth && client.height == kGameHeight;
    }

    // The window's client area on the screen, and the largest rectangle of the game's shape
    // centred in it: where the picture is drawn.
    Area ClientArea(Window window) const {
        const auto [x, y] = m_x->Origin(window);
        const auto [width, height] = m_x->Size(window);
        return {x, y, width, height};
    }
    static Area PictureArea(const Area& client) {
        int width = client.width, height = client.width * kGameHeight / kGameWidth;
        if (height > client.height) {
            height = client.height;
            width = client.height * kGameWidth / kGameHeight;
        }
        return {client.left + (client.width - width) / 2, client.top + (client.height - height) / 2,
                width, height};
    }

    static bool Shows(const xvfb::Screenshot& shot, const Area& area, const Probe& probe) {
        const int x = area.X(probe.x), y = area.Y(probe.y);
        return x >= 0 && y >= 0 && x < shot.width && y < shot.height &&
               xvfb::Near(shot.At(x, y), probe.colour);
    }
    static bool ShowsTitle(const xvfb::Screenshot& shot, const Area& area) {
        return std::all_of(std::begin(kTitle), std::end(kTitle),
                           [&](const Probe& p) { return Shows(shot, area, p); });
    }

    // Polls until the game's window is as `wanted` says and the screen shows what `seen` looks
    // for in the picture of that window; false when the game ended or the time ran out, with
    // the last screen kept in `name`.
    bool WaitFor(const std::function<bool(Window, const Area&)>& wanted,
                 const std::function<bool(const xvfb::Screenshot&, const Area&)>& seen,
                 const std::string& name, std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::optional<xvfb::Screenshot> last;
        if (WaitWhileRunning(
                [&] {
                    const std::optional<Window> window = GameWindow(*m_x);
                    if (!window) return false;
                    const Area client = ClientArea(*window);
                    if (!wanted(*window, client)) return false;
                    last = m_display.TakeScreenshot();
                    return last && seen(*last, PictureArea(client));
                },
                limit))
            return true;
        if (last) WritePng(name, last->pixels.data(), last->width, last->height, false);
        return false;
    }

    // Under openbox, the title in the framed window; then Alt+Enter and the scaled window,
    // held in full screen over the whole screen.
    void ShowTheScaledWindowUnderOpenbox() {
        StartManager({"openbox"});
        StartGame();
        auto framed = [&](Window window, const Area& client) { return Framed(window, client); };
        ASSERT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-title.png"))
            << "the title did not show in the window (last screen in window-manager-title.png)";
        AltEnter();
        ASSERT_TRUE(WaitFor(
            [&](Window window, const Area& client) {
                return InFullScreen(window) && client.left == 0 && client.top == 0 &&
                       client.width == kScreenWidth && client.height == kScreenHeight;
            },
            ShowsTitle, "window-manager-scaled.png"))
            << "the scaled window was not held in full screen over the screen (last screen in "
               "window-manager-scaled.png)";
    }

    // The game has asked for a client area of width × height: a window of a fixed size says it
    // in its size hints (ICCCM WM_SIZE_HINTS: flags, then the minimum size at 5 and 6 when flag
    // 16 is set). Waited for while the manager stands still, so that it has all of the switch
    // to answer late.
    bool WaitUntilAsked(Window window, int width, int height) {
        return WaitWhileRunning([&] {
            const std::vector<long> hints = m_x->Longs(window, "WM_NORMAL_HINTS", XA_WM_SIZE_HINTS);
            return hints.size() >= 9 && (hints[0] & 16) != 0 && hints[5] == width &&
                   hints[6] == height;
        });
    }

    // Over the whole screen.
    static bool CoversTheScreen(const Area& client) {
        return client.left == 0 && client.top == 0 && client.width == kScreenWidth &&
               client.height == kScreenHeight;
    }

    // Points at a plate of the title where it is drawn (again whenever the picture moves);
    // true once it takes its hover look there.
    bool PointAtPlate(int n) {
        std::optional<Area> pointed;
        return WaitFor([](Window, const Area&) { return true; },
                       [&](const xvfb::Screenshot& shot, const Area& area) {
                           if (!pointed || pointed->left != area.left || pointed->top != area.top ||
                               pointed->width != area.width) {
                               pointed = area;
                               Xdotool({"mousemove", std::to_string(area.X(PlateCentre(n).x)),
                                        std::to_string(area.Y(PlateCentre(n).y))});
                           }
                           return Shows(shot, area, HoverProbe(n));
                       },
                       "window-manager-hover.png", std::chrono::seconds(30));
    }

    void ExpectPlatesAnswerThePointer(const std::string& when) {
        for (int n = 0; n < kPlates; ++n)
            EXPECT_TRUE(PointAtPlate(n))
                << when << ", plate " << n << " did not answer the pointer where it is drawn "
                << "(last screen in window-manager-hover.png)";
    }

    // Points at はじめから and clicks there; true once the title goes as the game starts.
    bool ClickOnTheFirstPlateStartsTheGame() {
        if (!PointAtPlate(0)) return false;
        Xdotool({"click", "1"});
        return WaitFor(
            [](Window, const Area&) { return true; },
            [](const xvfb::Screenshot& shot, const Area& area) { return !ShowsTitle(shot, area); },
            "window-manager-click.png", std::chrono::seconds(60));
    }

    xvfb::Child m_manager;
    std::unique_ptr<xvfb::Connection> m_x;
};

TEST_F(WindowManagerWindowTest, UnderMatchboxTheButtonsAnswerWhereTheyAreDrawn) {
    StartManager({"matchbox-window-manager"});
    StartGame();
    auto windowed = [](Window, const Area& client) {
        // matchbox keeps the window as large as the screen below its title bar.
        return client.width != kGameWidth && client.width < kScreenWidth;
    };
    auto fullScreen = [](Window, const Area& client) {
        return client.left == 0 && client.top == 0 && client.width == kScreenWidth &&
               client.height == kScreenHeight;
    };
    ASSERT_TRUE(WaitFor(windowed, ShowsTitle, "window-manager-title.png"))
        << "the title did not show where it fits in the window (last screen in "
           "window-manager-title.png)";
    ExpectPlatesAnswerThePointer("in the window");

    AltEnter();
    ASSERT_TRUE(WaitFor(fullScreen, ShowsTitle, "window-manager-scaled.png"))
        << "the scaled window did not show the title over the screen (last screen in "
           "window-manager-scaled.png)";
    ExpectPlatesAnswerThePointer("in the scaled window");

    AltEnter();
    ASSERT_TRUE(WaitFor(windowed, ShowsTitle, "window-manager-back.png"))
        << "back in the window, the title did not show where it fits (last screen in "
           "window-manager-back.png)";
    ExpectPlatesAnswerThePointer("back in the window");

    // A click where はじめから is drawn starts the game: the title goes.
    EXPECT_TRUE(ClickOnTheFirstPlateStartsTheGame())
        << "the click where the plate is drawn did not start the game";
}

TEST_F(WindowManagerWindowTest, UnderOpenboxTheScaledWindowIsHeldInFullScreen) {
    ASSERT_NO_FATAL_FAILURE(ShowTheScaledWindowUnderOpenbox());

    // Alt+Enter again goes back to the window.
    auto framed = [&](Window window, const Area& client) { return Framed(window, client); };
    AltEnter();
    EXPECT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-back.png"))
        << "the window did not come back from full screen (last screen in "
           "window-manager-back.png)";
}

TEST_F(WindowManagerWindowTest, UnderOpenboxThatAnswersLateTheWindowComesBackFramed) {
    ASSERT_NO_FATAL_FAILURE(ShowTheScaledWindowUnderOpenbox());
    const std::optional<Window> window = GameWindow(*m_x);
    ASSERT_TRUE(window);

    // openbox stands still while the game asks for its window back (it asks for its frame
    // first), and answers everything only well after the game asked.
    ASSERT_TRUE(m_manager.Pause()) << "openbox ended";
    AltEnter();
    const Atom motifHints = XInternAtom(m_x->Get(), "_MOTIF_WM_HINTS", False);
    ASSERT_TRUE(WaitWhileRunning([&] {
        const std::vector<long> hints = m_x->Longs(*window, "_MOTIF_WM_HINTS", motifHints);
        return hints.size() == 5 && (hints[0] & 2) != 0 && hints[2] != 0;
    })) << "the game did not ask for its frame back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(m_manager.Resume());

    // Framed at the game's size, frame and all on the screen, the picture filling it.
    auto framedOnScreen = [&](Window w, const Area& client) {
        const std::vector<long> frame = m_x->Longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        return Framed(w, client) && frame.size() == 4 && frame[2] > 0 &&
               client.left - frame[0] >= 0 && client.top - frame[2] >= 0 &&
               client.left + client.width + frame[1] <= kScreenWidth &&
               client.top + client.height + frame[3] <= kScreenHeight;
    };
    ASSERT_TRUE(WaitFor(framedOnScreen, ShowsTitle, "window-manager-late.png"))
        << "the window did not come back framed at the game's size on the screen (last screen in "
           "window-manager-late.png)";
    ExpectPlatesAnswerThePointer("back in the window from a late openbox");
}

// SDL took the size it asked for, and the display's, for the window's own at once: when i3
// gave them late, SDL saw no change and its renderer went on drawing for the window as it had
// been, the picture cut to its top 720 rows and magnified, the clicks missing it by a third.
TEST_F(WindowManagerWindowTest, UnderI3ThatAnswersLateTheScaledWindowShowsThePictureWhole) {
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartAtTheTitleUnderI3(window));

    // i3 stands still while the game asks for the scaled window, and answers everything late.
    ASSERT_TRUE(m_manager.Pause()) << "i3 ended";
    AltEnter();
    ASSERT_TRUE(WaitUntilAsked(window, kScreenWidth, kScreenHeight))
        << "the game did not ask for the scaled window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(m_manager.Resume());

    ASSERT_TRUE(WaitFor(
        [&](Window w, const Area& client) { return InFullScreen(w) && CoversTheScreen(client); },
        ShowsTitle, "window-manager-late-scaled.png"))
        << "the scaled window did not show the whole title over the screen (last screen in "
           "window-manager-late-scaled.png)";
    // はじめから answers where it is drawn: the pointer lights it, a click starts the game.
    EXPECT_TRUE(ClickOnTheFirstPlateStartsTheGame())
        << "はじめから did not light or start the game where it is drawn (last screens in "
           "window-manager-hover.png and window-manager-click.png)";
}

// A window manager killed while it stood still during a switch took the game's requests with
// it: the window stayed at its old size, or off the screen, or in a full-screen state it had
// left. With nobody to ask, the window is given what it asked for, on the screen, and keeps its
// state for a manager started later (i3 again here, which takes the scaled window back into
// full screen).
TEST_F(WindowManagerWindowTest, AWindowManagerKilledDuringASwitchLeavesTheWindowOnTheScreen) {
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(StartAtTheTitleUnderI3(window));

    const struct {
        const char* name;
        int width, height;  // the client area the switch asks for
        std::function<bool(Window, const Area&)> wanted;
    } switches[] = {
        {"to the scaled window", kScreenWidth, kScreenHeight,
         [&](Window w, const Area& client) { return InFullScreen(w) && CoversTheScreen(client); }},
        {"back to the window", kGameWidth, kGameHeight,
         [&](Window w, const Area& client) {
             return !InFullScreen(w) && client.width == kGameWidth &&
                    client.height == kGameHeight && client.left >= 0 && client.top >= 0 &&
                    client.left + client.width <= kScreenWidth &&
                    client.top + client.height <= kScreenHeight;
         }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(m_manager.Pause()) << "i3 ended";
        AltEnter();
        ASSERT_TRUE(WaitUntilAsked(window, s.width, s.height)) << "the game did not ask";
        m_manager.Stop();
        ASSERT_TRUE(WaitFor(s.wanted, ShowsTitle, "window-manager-killed.png"))
            << "the window did not show the whole title on the screen in its mode's size (last "
               "screen in window-manager-killed.png)";
        ASSERT_TRUE(PointAtPlate(0)) << "はじめから did not answer the pointer where it is drawn";
        ASSERT_NO_FATAL_FAILURE(StartI3());
        ASSERT_TRUE(WaitWhileRunning([&] { return m_x->Reparented(window); }))
            << "i3 started again did not take the window";
        ASSERT_TRUE(WaitFor(s.wanted, ShowsTitle, "window-manager-restarted.png"))
            << "under i3 started again, the window left its mode (last screen in "
               "window-manager-restarted.png)";
    }
}

// The right-click menu's buttons reach the window's right edge. A pointer beside the window
// points at nothing of the game's: 終了 lights under the pointer, and goes out when the pointer
// leaves the window 5 or 50 pixels to its right, at 終了's height.
TEST_F(WindowManagerWindowTest, APointerBesideTheWindowLightsNoButtonOfTheMenu) {
    ASSERT_NO_FATAL_FAILURE(StartManager({"openbox"}));
    StartGame();
    auto framed = [&](Window w, const Area& client) { return Framed(w, client); };
    ASSERT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-title.png"))
        << "the title did not show in the window (last screen in window-manager-title.png)";
    // The pointer on a button until it lights (it answers once its screen has come).
    auto point = [&](const Probe& button, const Probe& lit, const char* name) {
        std::optional<Area> pointed;
        const bool lights = WaitFor(
            framed,
            [&](const xvfb::Screenshot& shot, const Area& area) {
                if (!pointed || pointed->left != area.left || pointed->top != area.top) {
                    pointed = area;
                    Xdotool({"mousemove", std::to_string(area.X(button.x)),
                             std::to_string(area.Y(button.y))});
                }
                return Shows(shot, area, lit);
            },
            "window-manager-menu.png", std::chrono::seconds(60));
        EXPECT_TRUE(lights) << name << " did not light (last screen in window-manager-menu.png)";
        return lights;
    };
    auto press = [&](const Probe& button, const Probe& lit, const char* name) {
        if (!point(button, lit, name)) return false;
        Xdotool({"click", "1"});
        return true;
    };
    // Clicks where no button is, a page at a time, until `next` shows.
    auto pageUntil = [&](const Probe& next, const char* name) {
        const bool shown = WaitFor(
            framed,
            [&](const xvfb::Screenshot& shot, const Area& area) {
                if (Shows(shot, area, next)) return true;
                Xdotool({"mousemove", std::to_string(area.X(900)), std::to_string(area.Y(550)),
                         "click", "1"});
                return false;
            },
            "window-manager-menu.png");
        EXPECT_TRUE(shown) << name << " did not come (last screen in window-manager-menu.png)";
        return shown;
    };
    // おまけ, the tutorial, its first chapter (which opens the second), the second, its map.
    ASSERT_TRUE(press(PlateCentre(3), HoverProbe(3), "おまけ"));
    ASSERT_TRUE(press({1118, 571, 0}, {1118, 560, kHoveredPlate}, "the tutorial"));
    ASSERT_TRUE(press({236, 244, 0}, {236, 200, 0xFFC169}, "the first chapter"));
    ASSERT_TRUE(pageUntil({461, 244, 0xFFB74D}, "the second chapter"));
    ASSERT_TRUE(press({640, 244, 0}, {640, 200, 0xFFC169}, "the second chapter"));
    ASSERT_TRUE(pageUntil({20, 20, 0xC7E6C8}, "the map"));
    Xdotool({"click", "3"});

    const Probe exitButton{1245, 416, 0};
    const Probe exitLit{1150, 405, 0xC480CC}, exitOut{1150, 405, 0xF6F2F6};
    ASSERT_TRUE(point(exitButton, exitLit, "終了"));
    const struct {
        const char* name;
        int beside;  // pixels right of the window
    } points[] = {{"5 pixels right of the window", 5}, {"50 pixels right of the window", 50}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(WaitFor(
            framed,
            [&](const xvfb::Screenshot& shot, const Area& area) {
                Xdotool({"mousemove", std::to_string(area.left + area.width - 1 + p.beside),
                         std::to_string(area.Y(exitButton.y))});
                return Shows(shot, area, exitOut);
            },
            "window-manager-menu-beside.png", std::chrono::seconds(60)))
            << "終了 stayed lit (last screen in window-manager-menu-beside.png)";
    }
}

// twm has no full screen of its own (it lists none in _NET_SUPPORTED), and framed the scaled
// window with its title bar over the picture, the picture's bottom rows off the screen. The
// scaled window asks twm for the screen for its client area itself, twm's frame around it off
// the screen; also when twm stands still through the switch, beyond the game's wait for its
// answer. Alt+Enter again gives the framed window back.
TEST_F(WindowManagerWindowTest, UnderTwmTheScaledWindowCoversTheScreen) {
    ASSERT_NO_FATAL_FAILURE(StartManager({"twm"}, false));
    StartGame();
    auto framed = [](Window, const Area& client) {
        return client.width == kGameWidth && client.height == kGameHeight;
    };
    auto covering = [](Window, const Area& client) { return CoversTheScreen(client); };
    ASSERT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-title.png"))
        << "the title did not show in the window (last screen in window-manager-title.png)";
    const std::optional<Window> window = GameWindow(*m_x);
    ASSERT_TRUE(window);

    AltEnter();
    ASSERT_TRUE(WaitFor(covering, ShowsTitle, "window-manager-scaled.png"))
        << "the scaled window did not show the whole title over the screen (last screen in "
           "window-manager-scaled.png)";
    EXPECT_TRUE(PointAtPlate(0)) << "はじめから did not answer the pointer where it is drawn";
    AltEnter();
    ASSERT_TRUE(WaitFor(framed, ShowsTitle, "window-manager-back.png"))
        << "the window did not come back (last screen in window-manager-back.png)";

    // twm stands still until the game, done waiting for its answer to the size, has asked for
    // the screen: the client area's position (static gravity, ICCCM WM_SIZE_HINTS flag 512 with
    // the gravity at 17).
    ASSERT_TRUE(m_manager.Pause()) << "twm ended";
    AltEnter();
    ASSERT_TRUE(WaitWhileRunning([&] {
        const std::vector<long> hints = m_x->Longs(*window, "WM_NORMAL_HINTS", XA_WM_SIZE_HINTS);
        return hints.size() >= 18 && (hints[0] & 512) != 0 && hints[17] == StaticGravity;
    })) << "the game did not ask for the screen";
    ASSERT_TRUE(m_manager.Resume());
    EXPECT_TRUE(WaitFor(covering, ShowsTitle, "window-manager-late-scaled.png"))
        << "the scaled window did not show the whole title over the screen once twm went on "
           "(last screen in window-manager-late-scaled.png)";
}

// A crash while the game is in its scaled window, which the window manager holds in full screen:
// the box comes from the game's program started afresh, and belongs to the game's window, so the
// manager shows it over that (i3 shows nothing else over a full-screen window), ready for the
// player's answer. Return answers it, and the crashed game ends with status 0.
TEST_F(WindowManagerWindowTest, ACrashInTheScaledWindowShowsItsBoxThereToBeAnswered) {
    const auto box = CrashBox();
    ASSERT_NE(box, nullptr) << "no Japanese font installed";
    const struct {
        const char* name;
        std::function<void()> start;
    } managers[] = {{"i3, every window floating", [&] { StartI3(); }},
                    {"openbox", [&] { StartManager({"openbox"}); }},
                    {"matchbox", [&] { StartManager({"matchbox-window-manager"}); }}};
    for (const auto& manager : managers) {
        SCOPED_TRACE(manager.name);
        ASSERT_NO_FATAL_FAILURE(manager.start());
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(WaitFor([](Window, const Area&) { return true; }, ShowsTitle,
                            "window-manager-title.png"))
            << "the title did not show (last screen in window-manager-title.png)";
        AltEnter();
        ASSERT_TRUE(
            WaitFor([&](Window w,
                        const Area& client) { return InFullScreen(w) && CoversTheScreen(client); },
                    ShowsTitle, "window-manager-scaled.png"))
            << "the scaled window did not cover the screen (last screen in "
               "window-manager-scaled.png)";

        const pid_t game = m_game.Pid();
        ASSERT_EQ(syscall(SYS_tgkill, game, game, SIGSEGV), 0);
        std::optional<xvfb::Screenshot> shot;
        const bool seen = WaitWhileRunning([&] {
            for (pid_t child : xvfb::ChildrenOf(game)) {
                for (Window window : m_x->ClientsOf(child)) {
                    shot = m_display.TakeScreenshot();
                    const auto [x, y] = m_x->Origin(window);
                    if (shot && xvfb::ShowsPicture(*shot, POINT{x, y}, *box)) return true;
                }
            }
            return false;
        });
        if (!seen && shot)
            WritePng("window-manager-crash-box.png", shot->pixels.data(), shot->width, shot->height,
                     false);
        ASSERT_TRUE(seen) << "the box was not seen (last screen in window-manager-crash-box.png)\n"
                          << Stderr();
        ASSERT_TRUE(m_game.Running()) << "the game did not wait for its box";

        Xdotool({"key", "Return"});
        m_game.WaitForEnd(std::chrono::seconds(30));
        ASSERT_TRUE(m_game.WaitStatus()) << "Return did not answer the box";
        EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0)
            << m_game.Ending();
        m_manager.Stop();
    }
}

}  // namespace
