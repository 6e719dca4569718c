// The engine's object wrapper of one window: registers the class "QnWndClass", creates the
// window with the object as its creation parameter and routes the window's messages to the
// object's virtual WindowProc. Subclasses override the message hooks and the two
// pre-creation hooks.
#pragma once

#include "platform/Window.h"

class CQnWnd {
public:
    CQnWnd();
    // Does not destroy the window.
    virtual ~CQnWnd();
    CQnWnd(const CQnWnd&) = delete;
    CQnWnd& operator=(const CQnWnd&) = delete;

    // Registers the class (an existing class is an error here) and creates the window from
    // the caller's fields; class name and title default to the object's own.
    virtual platform::HWND CreateEx(const platform::CREATESTRUCTA& cs);
    // A client area of width × height centred on the screen (CW_USEDEFAULT: the system's
    // choice). Returns the handle, null on failure; an existing window is returned as it is.
    virtual platform::HWND Create(platform::HINSTANCE instance, int width, int height);
    virtual bool Attach(platform::HWND hwnd);
    virtual bool Destroy();
    virtual platform::HWND GetHwnd() const;
    virtual platform::HICON GetIcon(bool big);
    virtual platform::HICON SetIcon(platform::HICON icon, bool big);
    virtual platform::HMENU GetMenu();
    virtual platform::HMENU GetSystemMenu(bool revert);
    virtual bool SetMenu(platform::HMENU menu);
    virtual platform::HFONT GetFont();
    virtual int SetFont(platform::HFONT font, bool redraw);
    virtual bool SetWindowPos(platform::HWND insertAfter, int x, int y, int cx, int cy,
                              platform::UINT flags);
    virtual bool MoveWindow(int x, int y, int width, int height, bool repaint);
    virtual bool ShowWindow(int command);
    virtual bool UpdateWindow();
    virtual bool InvalidateRect(const platform::RECT* rect, bool erase);
    virtual platform::HWND SetActiveWindow();
    virtual bool SetForegroundWindow();
    virtual platform::HWND SetFocus();
    // Keeps the size and moves the window to the centre of the full-screen work area.
    virtual bool CenterWindow();
    virtual bool GetWindowRect(platform::RECT* rect);
    virtual bool GetClientRect(platform::RECT* rect);
    virtual bool ClientToScreen(platform::POINT* point);
    virtual bool ClientToScreenRect(platform::RECT* rect);
    virtual bool ScreenToClient(platform::POINT* point);
    virtual bool ScreenToClientRect(platform::RECT* rect);
    virtual platform::HDC GetDC();
    virtual platform::HDC GetWindowDC();
    virtual int ReleaseDC(platform::HDC dc);
    virtual bool PostMessage(platform::UINT message, platform::WPARAM wParam,
                             platform::LPARAM lParam);
    virtual platform::LRESULT SendMessage(platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);
    virtual int GetWindowTextLength();
    virtual int GetWindowText(char* buffer, int size);
    // printf-style into at most 1024 bytes; a null format sets an empty caption.
    virtual bool SetWindowText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool ReleaseCapture();
    virtual platform::HWND SetCapture();
    virtual platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
    virtual platform::LRESULT OnCreate(platform::CREATESTRUCTA* cs);
    virtual void OnDestroy();
    virtual void OnPaint(platform::HDC dc);
    virtual platform::LRESULT OnSetCursor(platform::LPARAM lParam);
    virtual void OnNotify(platform::WPARAM wParam, void* header);
    virtual void PreCreateWindow(platform::CREATESTRUCTA& cs);
    virtual void PreRegisterClass(platform::WNDCLASSEXA& wc);
    virtual int MessageBox(const char* text, const char* caption, platform::UINT type);

    static platform::LRESULT StaticWindowProc(platform::HWND hwnd, platform::UINT message,
                                              platform::WPARAM wParam, platform::LPARAM lParam);

protected:
    platform::HWND m_hWnd = nullptr;
    platform::HINSTANCE m_hInstance = nullptr;
    // Of the message being dispatched.
    platform::WPARAM m_wParam = 0;
    platform::LPARAM m_lParam = 0;
    char m_className[80];
    char m_windowTitle[80];

private:
    // Fills the class the way Create registers it; false when registration failed for another
    // reason than an existing class (existing accepted only when acceptExisting).
    bool RegisterWindowClass(bool acceptExisting);
};
