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
    virtual HWND CreateEx(const platform::CREATESTRUCTA& cs);
    // A client area of width × height centred on the screen (CW_USEDEFAULT: the system's
    // choice). Returns the handle, null on failure; an existing window is returned as it is.
    virtual HWND Create(HINSTANCE instance, int width, int height);
    virtual bool Attach(HWND hwnd);
    virtual bool Destroy();
    virtual HWND GetHwnd() const;
    virtual HICON GetIcon(bool big);
    virtual HICON SetIcon(HICON icon, bool big);
    virtual HMENU GetMenu();
    virtual HMENU GetSystemMenu(bool revert);
    virtual bool SetMenu(HMENU menu);
    virtual HFONT GetFont();
    virtual int SetFont(HFONT font, bool redraw);
    virtual bool SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    virtual bool MoveWindow(int x, int y, int width, int height, bool repaint);
    virtual bool ShowWindow(int command);
    virtual bool UpdateWindow();
    virtual bool InvalidateRect(const RECT* rect, bool erase);
    virtual HWND SetActiveWindow();
    virtual bool SetForegroundWindow();
    virtual HWND SetFocus();
    // Keeps the size and moves the window to the centre of the full-screen work area.
    virtual bool CenterWindow();
    virtual bool GetWindowRect(RECT* rect);
    virtual bool GetClientRect(RECT* rect);
    virtual bool ClientToScreen(POINT* point);
    virtual bool ClientToScreenRect(RECT* rect);
    virtual bool ScreenToClient(POINT* point);
    virtual bool ScreenToClientRect(RECT* rect);
    virtual HDC GetDC();
    virtual HDC GetWindowDC();
    virtual int ReleaseDC(HDC dc);
    virtual bool PostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int GetWindowTextLength();
    virtual int GetWindowText(char* buffer, int size);
    // printf-style into at most 1024 bytes; a null format sets an empty caption.
    virtual bool SetWindowText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool ReleaseCapture();
    virtual HWND SetCapture();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCreate(platform::CREATESTRUCTA* cs);
    virtual void OnDestroy();
    virtual void OnPaint(HDC dc);
    virtual LRESULT OnSetCursor(LPARAM lParam);
    virtual void OnNotify(WPARAM wParam, void* header);
    virtual void PreCreateWindow(platform::CREATESTRUCTA& cs);
    virtual void PreRegisterClass(platform::WNDCLASSEXA& wc);
    virtual int MessageBox(const char* text, const char* caption, UINT type);

    static LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // Of the message being dispatched.
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
    char m_className[80];
    char m_windowTitle[80];

private:
    // Fills the class the way Create registers it; false when registration failed for another
    // reason than an existing class (existing accepted only when acceptExisting).
    bool RegisterWindowClass(bool acceptExisting);
};
