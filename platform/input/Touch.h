// Touch input in the manner of the Windows touch API: windows registered for touch receive
// WM_TOUCH with a handle to the contact records of SDL's finger events. The first finger down
// while none is down is the primary contact until it lifts.
#pragma once

#include <cstdint>

#include "platform/WindowTypes.h"

namespace platform {

constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
constexpr DWORD TOUCHEVENTF_INRANGE = 0x0008;
constexpr DWORD TOUCHEVENTF_PRIMARY = 0x0010;

struct TOUCHINPUT {
    int32_t x = 0;  // desktop coordinates in hundredths of a pixel
    int32_t y = 0;
    uintptr_t hSource = 0;
    DWORD dwID = 0;
    DWORD dwFlags = 0;
    DWORD dwMask = 0;
    DWORD dwTime = 0;
    uintptr_t dwExtraInfo = 0;
    DWORD cxContact = 0;
    DWORD cyContact = 0;
};

struct GESTURECONFIG {
    DWORD dwID = 0;
    DWORD dwWant = 0;
    DWORD dwBlock = 0;
};

struct GESTUREINFO {
    UINT cbSize = sizeof(GESTUREINFO);
    DWORD dwFlags = 0;
    DWORD dwID = 0;
    HWND hwndTarget = nullptr;
    POINT ptsLocation;
    DWORD dwInstanceID = 0;
    DWORD dwSequenceID = 0;
    uint64_t ullArguments = 0;
    UINT cbExtraArgs = 0;
};

// A handle of WM_TOUCH or WM_GESTURE (their lParam).
using HTOUCHINPUT = LPARAM;
using HGESTUREINFO = LPARAM;

bool RegisterTouchWindow(HWND hwnd, uint32_t flags);
bool UnregisterTouchWindow(HWND hwnd);
bool IsTouchWindow(HWND hwnd, uint32_t* flags);
// Copies up to `count` records; false for an unknown handle or a wrong record size.
bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int recordSize);
bool CloseTouchInputHandle(HTOUCHINPUT handle);

bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info);
bool CloseGestureInfoHandle(HGESTUREINFO handle);
bool GetGestureExtraArgs(HGESTUREINFO handle, UINT size, uint8_t* extraArgs);
bool SetGestureConfig(HWND hwnd, DWORD reserved, UINT count, const GESTURECONFIG* configs,
                      UINT recordSize);
bool GetGestureConfig(HWND hwnd, DWORD reserved, DWORD flags, UINT* count, GESTURECONFIG* configs,
                      UINT recordSize);

// The touch calls by name, for programs that look them up at run time: "RegisterTouchWindow",
// "GetTouchInputInfo", ... Null for a name this system does not provide.
using SystemFunction = void (*)();
SystemFunction GetSystemFunction(const char* library, const char* name);

// True when the system is at least that version of the touch-capable API (it is 6.1 here).
bool IsSystemVersionAtLeast(uint32_t major, uint32_t minor);

// Test hooks: the reported system version (0.0 restores it), and one function name to hide
// (null shows all again).
void SetSystemVersionForTest(uint32_t major, uint32_t minor);
void HideSystemFunctionForTest(const char* name);

}  // namespace platform
