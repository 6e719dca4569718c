/*
 * Tests the touch controller against SDL finger events turned into WM_TOUCH messages for a test
 * window. The window's handler forwards those messages through a global pointer to the controller
 * under test. A controller must be set up with init, SetWindow and RegisterWindow, in that order,
 * before pushed and drained fingers reach its contact slots. Hooks that fake an older system
 * version or a missing system function are reset in TearDown so that later tests see the real
 * platform.
 */
#include "InputTestWindow.h"
#include "engine/CTouchCtrl.h"
#include "engine/GestureSet.h"
#include "platform/input/Touch.h"

using namespace platform;

namespace {

// The handler is a plain function pointer with no context argument, so the controller is reached
// through this global.
CTouchCtrl* g_touch = nullptr;

LRESULT TouchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TOUCH && g_touch != nullptr) {
        // Only WM_TOUCH goes to the controller, and only while one is installed; every other
        // message takes the default path.
        return g_touch->OnTouch(hwnd, message, wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class CTouchCtrlTest : public InputTestWindow {
protected:
    void SetUp() override {
        InputTestWindow::SetUp();
        s_handler = TouchProc;
        g_touch = &m_touch;
    }
    void TearDown() override {
        // Every platform hook is undone before the base class destroys the window.
        UnregisterTouchWindow(m_hwnd);
        s_handler = nullptr;
        g_touch = nullptr;
        SetSystemVersionForTest(0, 0);
        HideSystemFunctionForTest(nullptr);
        InputTestWindow::TearDown();
    }
    void Ready() {
        // init returns 0 on success and -1 when touch is unavailable.
        ASSERT_EQ(m_touch.init(), 0);
        m_touch.SetWindow(m_hwnd);
        ASSERT_TRUE(m_touch.RegisterWindow());
        EXPECT_EQ(m_touch.GetState(), CTouchCtrl::kStateRegistered);
    }
    CTouchCtrl m_touch;
};

TEST_F(CTouchCtrlTest, WithoutTheTouchCallsEveryQueryGivesNothing) {
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) {
            // The first pass fakes system version 6.0, the second hides one touch function. Either
            // one makes init fail.
            SetSystemVersionForTest(6, 0);
        } else {
            HideSystemFunctionForTest("CloseTouchInputHandle");
        }
        CTouchCtrl touch;
        EXPECT_EQ(touch.init(), -1);
        EXPECT_EQ(touch.GetState(), CTouchCtrl::kStateUnavailable);
        touch.SetWindow(m_hwnd);
        EXPECT_FALSE(touch.RegisterWindow());
        TouchContact contacts[kTouchContactCount];
        EXPECT_EQ(touch.GetContacts(contacts), 0);
        EXPECT_EQ(touch.GetContactCount(), 0);
        EXPECT_FALSE(touch.IsPrimaryDown());
        POINT p{7, 7};
        // Even unavailable, GetPrimaryPosition writes (0, 0) over the caller's point.
        touch.GetPrimaryPosition(&p);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        // The hooks are reset within each pass, so the second pass tests only the hidden function.
        SetSystemVersionForTest(0, 0);
        HideSystemFunctionForTest(nullptr);
    }
    // With version 10.0 the same setup succeeds.
    SetSystemVersionForTest(10, 0);
    CTouchCtrl newer;
    EXPECT_EQ(newer.init(), 0);
}

TEST_F(CTouchCtrlTest, ContactsFillSlotsInClientCoordinates) {
    Ready();
    PushFinger(SDL_FINGERDOWN, 11, 0.5f, 0.5f);
    Drain();
    EXPECT_TRUE(m_touch.IsPrimaryDown());
    POINT p;
    m_touch.GetPrimaryPosition(&p);
    // Normalized (0.5, 0.5) maps to client (200, 150). In the same way 0.25 gives (100, 75), 0.75
    // gives x 300 and 0.1 gives x 40.
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 150);

    PushFinger(SDL_FINGERDOWN, 12, 0.25f, 0.25f);
    PushFinger(SDL_FINGERMOTION, 11, 0.75f, 0.5f);
    Drain();
    TouchContact contacts[kTouchContactCount];
    // GetContacts returns the number of slots, while GetContactCount counts only the occupied
    // ones.
    ASSERT_EQ(m_touch.GetContacts(contacts), kTouchContactCount);
    EXPECT_EQ(m_touch.GetContactCount(), 2);
    EXPECT_EQ(contacts[0].x, 300);
    EXPECT_NE(contacts[1].id, -1);
    EXPECT_EQ(contacts[1].x, 100);
    EXPECT_EQ(contacts[1].y, 75);

    // The primary contact lifts; a new finger is not primary while another is down.
    PushFinger(SDL_FINGERUP, 11, 0.75f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 13, 0.1f, 0.1f);
    Drain();
    EXPECT_FALSE(m_touch.IsPrimaryDown());
    m_touch.GetContacts(contacts);
    // After finger 11 lifts, its slot 0 shows id -1, and finger 13 takes slot 2, not the freed
    // slot.
    EXPECT_EQ(contacts[0].id, -1);
    EXPECT_NE(contacts[1].id, -1);
    EXPECT_NE(contacts[2].id, -1);
    EXPECT_EQ(contacts[2].x, 40);

    PushFinger(SDL_FINGERUP, 12, 0, 0);
    PushFinger(SDL_FINGERUP, 13, 0, 0);
    Drain();
    EXPECT_EQ(m_touch.GetContactCount(), 0);
}

TEST_F(CTouchCtrlTest, AnEleventhFingerFindsNoSlot) {
    Ready();
    for (SDL_FingerID f = 0; f < 11; ++f) {
        PushFinger(SDL_FINGERDOWN, 100 + f, 0.05f * static_cast<float>(f), 0.1f);
    }
    Drain();
    // Eleven fingers go down but only 10 slots fill. Lifting all eleven, the unplaced one
    // included, empties them.
    EXPECT_EQ(m_touch.GetContactCount(), 10);
    for (SDL_FingerID f = 0; f < 11; ++f) {
        PushFinger(SDL_FINGERUP, 100 + f, 0, 0);
    }
    Drain();
    EXPECT_EQ(m_touch.GetContactCount(), 0);
}

TEST_F(CTouchCtrlTest, UnregisteredWindowsGetNoTouchMessages) {
    // init without RegisterWindow: the fingers produce no contacts.
    ASSERT_EQ(m_touch.init(), 0);
    PushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    Drain();
    PushFinger(SDL_FINGERUP, 1, 0.5f, 0.5f);
    Drain();
    EXPECT_FALSE(m_touch.IsPrimaryDown());
    EXPECT_EQ(m_touch.GetContactCount(), 0);
    // An unknown input handle is refused.
    EXPECT_FALSE(GetTouchInputInfo(12345, 1, nullptr, sizeof(TOUCHINPUT)));
}

TEST_F(CTouchCtrlTest, TwoFingerTapReachesTheGestureSet) {
    Ready();
    GestureSet gestures;
    ASSERT_EQ(gestures.SetTouchSource(&m_touch), 0);
    PushFinger(SDL_FINGERDOWN, 1, 0.3f, 0.3f);
    PushFinger(SDL_FINGERDOWN, 2, 0.6f, 0.3f);
    Drain();
    ASSERT_EQ(gestures.Update(), 0);
    PushFinger(SDL_FINGERUP, 1, 0.3f, 0.3f);
    PushFinger(SDL_FINGERUP, 2, 0.6f, 0.3f);
    Drain();
    ASSERT_EQ(gestures.Update(), 0);
    // Two fingers down and up together count as a two-finger tap, not as a tap.
    EXPECT_TRUE(gestures.GetRecognizer(GestureSet::kDoubleTap)->IsRecognized());
    EXPECT_FALSE(gestures.GetRecognizer(GestureSet::kTap)->IsRecognized());
    gestures.Reset(GestureSet::kDoubleTap);
    EXPECT_FALSE(gestures.GetRecognizer(GestureSet::kDoubleTap)->IsRecognized());
    gestures.ClearTouchSource();
    // With its source cleared, the set's Update returns -1 again.
    EXPECT_EQ(gestures.Update(), -1);
}

}  // namespace
