// Touch input: registers the main window for WM_TOUCH, keeps up to ten contacts in client
// coordinates (slot 0 for the primary contact) and reports the primary contact as a pointer.
// The touch calls are looked up by name at run time; without them the controller reports
// itself unavailable and every query gives nothing.
#pragma once

#include "platform/WindowTypes.h"

struct TouchContact {
    int id = -1;  // -1: free
    int x = 0;
    int y = 0;
};

constexpr int kTouchContactCount = 10;

class CTouchCtrl {
public:
    static constexpr int kStateReady = 0;
    static constexpr int kStateRegistered = 3;
    static constexpr int kStateUnavailable = 4;

    // 0, or -1 (unavailable) on a system too old or without the touch calls.
    int init();
    void SetWindow(HWND hwnd) { m_hwnd = hwnd; }
    // False when unavailable; true when registered (now or before).
    bool RegisterWindow();
    // The window's handlers of WM_TOUCH and WM_GESTURE.
    LRESULT OnTouch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnGesture(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    bool IsPrimaryDown() const;
    // Slot 0's position while registered, else (0, 0).
    void GetPrimaryPosition(POINT* point) const;
    // Copies all ten slots and returns 10; 0 when unavailable or out is null.
    int GetContacts(TouchContact* out) const;
    int GetContactCount() const;
    int GetState() const { return m_state; }

private:
    void Apply(HWND hwnd, int32_t x, int32_t y, DWORD id, DWORD flags);

    int m_state = kStateUnavailable;  // until init finds the touch calls
    TouchContact m_contacts[kTouchContactCount];
    HWND m_hwnd = nullptr;
};
