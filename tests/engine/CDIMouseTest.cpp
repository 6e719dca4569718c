/*
 * Tests CDIMouse, which turns SDL motion, wheel and button events pushed into the test window's
 * queue into per-read axis deltas, a pointer position and button states. Init and Acquire come
 * first; motion and wheel are summed between Update calls and start again from zero on the next
 * read, while a click that starts and ends between reads still shows once. The swap-buttons
 * setting and focus loss are checked too, and TearDown turns the swap off so it cannot leak into
 * later tests.
 */
#include "InputTestWindow.h"
#include "engine/CDIMouse.h"

using namespace platform;

namespace {

class CDIMouseTest : public InputTestWindow {
protected:
    void TearDown() override {
        SetSwapButtonsForTest(false);
        InputTestWindow::TearDown();
    }
    void PushMotion(int x, int y, int dx, int dy, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        // which carries the source mouse id; SDL_TOUCH_MOUSEID marks motion made from touch.
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    void PushWheel(int y, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    void PushButton(Uint8 button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.x = 5;
        e.button.y = 6;
        SDL_PushEvent(&e);
    }
};

TEST_F(CDIMouseTest, MovementAndWheelAreCountedBetweenReads) {
    CDIMouse mouse;
    ASSERT_TRUE(mouse.Init(m_hwnd));
    ASSERT_TRUE(mouse.Acquire());
    PushMotion(10, 20, 3, -2);
    PushMotion(15, 25, 5, 5);
    PushMotion(99, 99, 40, 40, SDL_TOUCH_MOUSEID);  // made from touch: not the mouse's
    PushWheel(1);
    PushWheel(2, true);
    ASSERT_TRUE(mouse.Update());
    // Axis 0 sums the x deltas 3 + 5 = 8 and axis 1 the y deltas -2 + 5 = 3; the touch motion's
    // 40s are left out.
    EXPECT_EQ(mouse.GetAxis(0), 8);
    EXPECT_EQ(mouse.GetAxis(1), 3);
    // The wheel counts 1 plus a flipped 2 as 1 - 2 = -1, scaled by 120 to -120.
    EXPECT_EQ(mouse.GetAxis(2), -120);
    EXPECT_EQ(mouse.GetAxis(3), 0);
    POINT p;
    mouse.GetPosition(&p);
    // The position is the last mouse motion's (15, 25), not the touch event's (99, 99).
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 25);

    // A read with no new events zeroes the deltas.
    ASSERT_TRUE(mouse.Update());
    EXPECT_EQ(mouse.GetAxis(0), 0);
    EXPECT_EQ(mouse.GetAxis(2), 0);
    mouse.GetPosition(&p);
    EXPECT_EQ(p.x, 15) << "the pointer stays where it was";
}

TEST_F(CDIMouseTest, ButtonsFollowPressAndReleaseAndTheSwapSetting) {
    CDIMouse mouse;
    ASSERT_TRUE(mouse.Init(m_hwnd));
    ASSERT_TRUE(mouse.Acquire());
    struct Case {
        Uint8 sdl;
        int button;
    };
    for (const Case& c : {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1},
                          Case{SDL_BUTTON_MIDDLE, 2}, Case{SDL_BUTTON_X1, 3}}) {
        PushButton(c.sdl, true);
        ASSERT_TRUE(mouse.Update());
        // Buttons 0 to 8 are checked so a press sets only its own index.
        for (int b = 0; b < 9; ++b) {
            EXPECT_EQ(mouse.IsButtonDown(b), b == c.button) << int{c.sdl} << " " << b;
        }
        PushButton(c.sdl, false);
        ASSERT_TRUE(mouse.Update());
        EXPECT_FALSE(mouse.IsButtonDown(c.button));
    }

    // A click that starts and ends between two reads still reads as down once.
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_LEFT, false);
    ASSERT_TRUE(mouse.Update());
    EXPECT_TRUE(mouse.IsButtonDown(0));
    ASSERT_TRUE(mouse.Update());
    EXPECT_FALSE(mouse.IsButtonDown(0));

    // Buttons arrive as the system maps them; with the swap on, the physical left button is
    // the system's right one, and it still reports as button 0.
    SetSwapButtonsForTest(true);
    CDIMouse swapped;
    ASSERT_TRUE(swapped.Init(m_hwnd));
    ASSERT_TRUE(swapped.Acquire());
    PushButton(SDL_BUTTON_RIGHT, true);
    ASSERT_TRUE(swapped.Update());
    // With the swap on, the system's right button reports as 0 and button 1 stays up.
    EXPECT_TRUE(swapped.IsButtonDown(0));
    EXPECT_FALSE(swapped.IsButtonDown(1));
    PushButton(SDL_BUTTON_RIGHT, false);
    swapped.Update();
}

TEST_F(CDIMouseTest, AReadWhileInactiveFailsAndKeepsTheState) {
    CDIMouse mouse;
    ASSERT_TRUE(mouse.Init(m_hwnd));
    ASSERT_TRUE(mouse.Acquire());
    PushButton(SDL_BUTTON_LEFT, true);
    ASSERT_TRUE(mouse.Update());
    PushFocus(false);
    EXPECT_FALSE(mouse.Update());
    EXPECT_TRUE(mouse.IsButtonDown(0)) << "the old state stays";
    PushFocus(true);
    // The first read after the focus returns reacquires and fails; the next one sees the release.
    EXPECT_FALSE(mouse.Update());
    ASSERT_TRUE(mouse.Update());
    EXPECT_FALSE(mouse.IsButtonDown(0)) << "released while inactive";
}

}  // namespace
