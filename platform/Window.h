// Windows: classes, creation, the window procedure, placement, captions and the desktop.
// Every window is an SDL window on the main thread; its client area is the SDL window's
// drawable area. The frame belongs to the desktop's window manager: window rectangles include
// it as the window manager draws it (asked of it before a window is first shown, where it
// answers), and AdjustWindowRectEx adds it around a captioned window's client area.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WindowTypes.h"

struct SDL_Window;

namespace platform {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
    UINT cbSize = sizeof(WNDCLASSEXA);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

struct CREATESTRUCTA {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    RECT rcPaint;
};

// The program's module instance.
HINSTANCE GetModuleHandleA(const char* moduleName);

// A class name may be registered once per process (ERROR_CLASS_ALREADY_EXISTS after that).
// Returns a non-zero atom on success.
WORD RegisterClassExA(const WNDCLASSEXA& wc);
bool UnregisterClassA(const char* className, HINSTANCE instance);
HBRUSH GetSysColorBrush(int colorIndex);
// Adds the frame the desktop puts around a captioned window (none for popups, nor without a
// window manager).
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool menu, DWORD exStyle);

// Creates the window, sends WM_NCCREATE and WM_CREATE with the creation structure (the
// parameter in lpCreateParams), and shows it when the style has WS_VISIBLE. The rectangle is
// the whole window's, frame included. A captioned window that does not fit the desktop's
// usable area is shrunk and moved into it, as the system does. CW_USEDEFAULT for x or cx
// leaves position or size to the system. The window is made ready for the renderer SDL will
// give it, so the renderer does not replace it.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
// Sends WM_DESTROY and WM_NCDESTROY, then closes the window; its handle becomes invalid.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once (main thread).
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Index >= 0: pointer-sized slot in the class's window bytes; GWL_STYLE, GWL_EXSTYLE.
intptr_t GetWindowLongPtrA(HWND hwnd, int index);
// Returns the previous value; 0 with ERROR_INVALID_PARAMETER for an index outside the bytes.
intptr_t SetWindowLongPtrA(HWND hwnd, int index, intptr_t value);

bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool UpdateWindow(HWND hwnd);
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// Each window has its own device context (class style CS_OWNDC is implied).
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);

// A borderless (WS_POPUP without caption) window placed over a whole display becomes a
// desktop full-screen window; placing it anywhere else leaves full screen again.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);

// Activation: the active window receives WM_ACTIVATE (posted) when it changes.
HWND SetActiveWindow(HWND hwnd);
bool SetForegroundWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow();

// Captions are CP932; the desktop shows them converted.
int GetWindowTextLengthA(HWND hwnd);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
bool SetWindowTextA(HWND hwnd, const char* text);

// Windows here have no menu bar and no system menu object; SetMenu keeps the handle given.
HMENU GetMenu(HWND hwnd);
HMENU GetSystemMenu(HWND hwnd, bool revert);
bool SetMenu(HWND hwnd, HMENU menu);

HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

HWND GetDesktopWindow();
int GetSystemMetrics(int index);
// The bounds of the display that holds the window (the primary one for null).
bool GetMonitorRect(HWND hwnd, RECT* rect);

// The pointer in desktop coordinates (main thread: pending events are taken first);
// SetCursorPos moves it within the window that holds it.
bool SetCursorPos(int32_t x, int32_t y);
bool GetCursorPos(POINT* point);

// The window's name on its display for another program there (the X window's id, in decimal), so
// that a box that program shows can be kept over the window; empty where the display names none.
std::string GetWindowNameOnDisplay(HWND hwnd);

// Ids 0xC000-0xFFFF, the same for the same name (ASCII case ignored); 0 for null or empty.
UINT RegisterWindowMessageA(const char* name);

// The SDL window behind a window (for the graphics layer), null for an invalid handle.
SDL_Window* GetSdlWindow(HWND hwnd);
// Gives an SDL window the desktop's frame or takes it away. A shown window is waited for until
// SDL has heard of the change from the window manager: a position set before that would be
// taken with the old frame and miss by it.
void SetSdlWindowFramed(SDL_Window* window, bool framed);
// Has the window manager hold an SDL window in the desktop's full screen, or let it go. SDL hears
// of the size the window gets as of any resize, whenever the window manager gives it.
void SetSdlWindowFullScreen(SDL_Window* window, bool fullScreen);
// Gives an SDL window's client area a size, waiting for the window manager's answer. A window
// manager may keep the window as it is (matchbox, tiling managers) or answer late (stopped,
// busy): SDL goes on with the size the window has, never one only asked for, so its renderer
// fills the window and the client area is the window's.
void SetSdlWindowSize(SDL_Window* window, int32_t width, int32_t height);

// Destroys every window still open, oldest first.
void DestroyAllWindows();

// Process end, once: destroys the windows still open and shuts SDL down (its connection to the
// display, its subsystems and the libraries it loaded), before static objects are destroyed.
// Devices, sound and everything else that holds SDL objects must be released first; nothing
// of this layer is used after.
void ShutdownPlatform();

// Test hooks. The desktop size replaces the display's (and its usable area); 0 × 0 restores it.
void SetDesktopSizeForTest(int32_t width, int32_t height);
// The system's mouse-button swap setting as GetSystemMetrics(SM_SWAPBUTTON) reports it.
void SetSwapButtonsForTest(bool swapped);

}  // namespace platform
