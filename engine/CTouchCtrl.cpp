/*
 * Resolves the touch calls from user32 into one process-wide table, then turns each WM_TOUCH batch
 * into updates of a fixed ten-slot contact array in client coordinates. init must run first: until
 * it finds every call, the state stays unavailable, and the handlers and queries give their
 * default answers. RegisterWindow registers the window given by SetWindow. OnTouch records the
 * window it is called for, and the queries read the slots that Apply keeps.
 */
#include "engine/CTouchCtrl.h"

#include <vector>

#include "platform/Window.h"
#include "platform/input/Touch.h"

using namespace platform;

namespace {

// GetTouchInputInfo is given the size of one record along with the count.
constexpr int kTouchRecordSize = sizeof(TOUCHINPUT);
// Touch coordinates arrive in hundredths of a screen pixel, so 51250 becomes pixel 512.
constexpr int32_t kHundredths = 100;

// The touch calls, resolved by name.
struct TouchFunctions {
    bool (*GetGestureInfo)(HGESTUREINFO, GESTUREINFO*) = nullptr;
    bool (*CloseGestureInfoHandle)(HGESTUREINFO) = nullptr;
    bool (*GetGestureConfig)(HWND, DWORD, DWORD, UINT*, GESTURECONFIG*, UINT) = nullptr;
    bool (*SetGestureConfig)(HWND, DWORD, UINT, const GESTURECONFIG*, UINT) = nullptr;
    bool (*GetGestureExtraArgs)(HGESTUREINFO, UINT, uint8_t*) = nullptr;
    bool (*RegisterTouchWindow)(HWND, uint32_t) = nullptr;
    bool (*UnregisterTouchWindow)(HWND) = nullptr;
    bool (*IsTouchWindow)(HWND, uint32_t*) = nullptr;
    bool (*GetTouchInputInfo)(HTOUCHINPUT, UINT, TOUCHINPUT*, int) = nullptr;
    bool (*CloseTouchInputHandle)(HTOUCHINPUT) = nullptr;
};

// Filled by init; the handlers call through it only after init has found every entry.
TouchFunctions g_touch;

// Looks up `name` in user32 and stores it cast to the slot's pointer type; true when it is found.
template <typename F>
bool Resolve(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(GetSystemFunction("user32.dll", name));
    return *slot != nullptr;
}

}  // namespace

int CTouchCtrl::init() {
    // Each lookup is written before `&& ok`, so every function is still resolved after an earlier
    // failure. A system version of 6.1 or later is also required.
    bool ok = IsSystemVersionAtLeast(6, 1);
    ok = Resolve(&g_touch.GetGestureInfo, "GetGestureInfo") && ok;
    ok = Resolve(&g_touch.CloseGestureInfoHandle, "CloseGestureInfoHandle") && ok;
    ok = Resolve(&g_touch.GetGestureConfig, "GetGestureConfig") && ok;
    ok = Resolve(&g_touch.SetGestureConfig, "SetGestureConfig") && ok;
    ok = Resolve(&g_touch.GetGestureExtraArgs, "GetGestureExtraArgs") && ok;
    ok = Resolve(&g_touch.RegisterTouchWindow, "RegisterTouchWindow") && ok;
    ok = Resolve(&g_touch.UnregisterTouchWindow, "UnregisterTouchWindow") && ok;
    ok = Resolve(&g_touch.IsTouchWindow, "IsTouchWindow") && ok;
    ok = Resolve(&g_touch.GetTouchInputInfo, "GetTouchInputInfo") && ok;
    ok = Resolve(&g_touch.CloseTouchInputHandle, "CloseTouchInputHandle") && ok;
    if (!ok) {
        m_state = kStateUnavailable;
        return -1;
    }
    m_state = kStateReady;
    return 0;
}

bool CTouchCtrl::RegisterWindow() {
    if (m_state == kStateUnavailable) {
        return false;
    }
    if (m_state == kStateRegistered) {
        return true;
    }
    // A window the system already counts as a touch window is not registered again. The result of
    // RegisterTouchWindow does not change the answer.
    m_state = kStateRegistered;
    if (!g_touch.IsTouchWindow(m_hwnd, nullptr)) {
        g_touch.RegisterTouchWindow(m_hwnd, 0);
    }
    return true;
}

LRESULT CTouchCtrl::OnTouch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_state == kStateUnavailable) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The handle of the window being handled replaces the one from SetWindow.
    m_hwnd = hwnd;
    // The low word of wParam is the number of touch points in this message; one record is read for
    // each.
    const UINT count = LOWORD(wParam);
    std::vector<TOUCHINPUT> inputs(count);
    // If the records cannot be read, the message goes to the default handler and no slot changes.
    if (!g_touch.GetTouchInputInfo(lParam, count, inputs.data(), kTouchRecordSize)) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    for (const TOUCHINPUT& input : inputs) {
        Apply(hwnd, input.x, input.y, input.dwID, input.dwFlags);
    }
    // The handle is closed after every record has been applied.
    g_touch.CloseTouchInputHandle(lParam);
    return 0;
}

void CTouchCtrl::Apply(HWND hwnd, int32_t x, int32_t y, DWORD id, DWORD flags) {
    // A primary contact always uses slot 0. Any other contact first looks for the slot holding its
    // id; only on a down event does it take the first free slot from 1 upward. With slots 1 and 2
    // held by ids 7 and 9, a down for id 12 lands in slot 3. A move or up for an unknown id is
    // dropped.
    int slot = -1;
    if ((flags & TOUCHEVENTF_PRIMARY) != 0) {
        slot = 0;
    } else {
        for (int i = 1; i < kTouchContactCount && slot < 0; ++i) {
            if (m_contacts[i].id == static_cast<int>(id)) {
                slot = i;
            }
        }
        for (int i = 1; i < kTouchContactCount && slot < 0 && (flags & TOUCHEVENTF_DOWN) != 0;
             ++i) {
            if (m_contacts[i].id == -1) {
                slot = i;
            }
        }
    }
    if (slot < 0) {
        return;  // no slot left for a new contact
    }
    TouchContact& contact = m_contacts[slot];
    if ((flags & (TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE)) != 0) {
        // Down and move store the point converted to client pixels; only a down claims the slot
        // for the id.
        POINT p{x / kHundredths, y / kHundredths};
        ScreenToClient(hwnd, &p);
        contact.x = p.x;
        contact.y = p.y;
        if ((flags & TOUCHEVENTF_DOWN) != 0) {
            contact.id = static_cast<int>(id);
        }
    }
    // Up frees the slot but leaves the last position stored.
    if ((flags & TOUCHEVENTF_UP) != 0) {
        contact.id = -1;
    }
}

LRESULT CTouchCtrl::OnGesture(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool CTouchCtrl::IsPrimaryDown() const {
    // Slot 0 holds an id only between a primary down and its up.
    return m_state == kStateRegistered && m_contacts[0].id != -1;
}

void CTouchCtrl::GetPrimaryPosition(POINT* point) const {
    if (point == nullptr) {
        return;
    }
    *point = m_state == kStateRegistered ? POINT{m_contacts[0].x, m_contacts[0].y} : POINT{0, 0};
}

int CTouchCtrl::GetContacts(TouchContact* out) const {
    if (m_state == kStateUnavailable || out == nullptr) {
        return 0;
    }
    // `out` must hold ten entries; free slots are copied too, with id -1.
    for (int i = 0; i < kTouchContactCount; ++i) {
        out[i] = m_contacts[i];
    }
    return kTouchContactCount;
}

int CTouchCtrl::GetContactCount() const {
    if (m_state == kStateUnavailable) {
        return 0;
    }
    int count = 0;
    // Counts occupied slots, slot 0 included.
    for (const TouchContact& contact : m_contacts) {
        count += contact.id != -1 ? 1 : 0;
    }
    return count;
}
