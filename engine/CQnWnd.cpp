/*
 * Wraps one Win32 window in an object. It registers the class with StaticWindowProc as its
 * procedure and passes the object as the creation parameter. At WM_NCCREATE it stores the object
 * pointer in the window's extra bytes, so every later message reaches the virtual WindowProc.
 * WindowProc turns the handled messages into On* hooks and leaves the rest to DefWindowProcA. Most
 * other methods forward to the platform call of the same name with the stored handle, so they need
 * Create, CreateEx or Attach first.
 */
#include "engine/CQnWnd.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Cursor.h"
#include "platform/Message.h"
#include "platform/MessageBox.h"

using namespace platform;

namespace {

// The extra bytes per window that hold the object pointer, read and written at offset 0.
constexpr int kWindowBytes = 4;
constexpr size_t kMaxCaption = 1024;

}  // namespace

CQnWnd::CQnWnd() {
    std::snprintf(m_className, sizeof(m_className), "%s", "QnWndClass");
    m_windowTitle[0] = '\0';
}

// Only clears the slot when it still holds this object, so a window that another object has taken
// over keeps its routing; after clearing, StaticWindowProc sends the window's messages to
// DefWindowProcA.
CQnWnd::~CQnWnd() {
    // A window may outlive its object (messages already posted to it, or a window the object
    // only attached to): it must not route to a destroyed object.
    if (m_hWnd != nullptr && IsWindow(m_hWnd) &&
        GetWindowLongPtrA(m_hWnd, 0) == reinterpret_cast<intptr_t>(this))
        SetWindowLongPtrA(m_hWnd, 0, 0);
}

bool CQnWnd::RegisterWindowClass(bool acceptExisting) {
    WNDCLASSEXA wc;
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC | CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = &CQnWnd::StaticWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = kWindowBytes;
    wc.hInstance = m_hInstance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOWFRAME);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = m_className;
    wc.hIconSm = nullptr;
    // Runs after every default is filled in, so a subclass can change any field before
    // registration.
    PreRegisterClass(wc);
    if (RegisterClassExA(wc) != 0) {
        return true;
    }
    // A second object of the class finds the class registered already; only callers that pass true
    // treat that as success.
    return acceptExisting && GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CQnWnd::CreateEx(const CREATESTRUCTA& cs) {
    m_hInstance = cs.hInstance;
    // Passing false means a class name already registered, for example by an earlier Create, makes
    // CreateEx return null.
    if (!RegisterWindowClass(false)) {
        return nullptr;
    }
    CREATESTRUCTA create = cs;
    if (create.lpszClass == nullptr) {
        create.lpszClass = m_className;
    }
    if (create.lpszName == nullptr) {
        create.lpszName = m_windowTitle;
    }
    // The last argument is the object, which StaticWindowProc reads back at WM_NCCREATE to tie the
    // window to it.
    m_hWnd = CreateWindowExA(create.dwExStyle, create.lpszClass, create.lpszName, create.style,
                             create.x, create.y, create.cx, create.cy, create.hwndParent,
                             create.hMenu, create.hInstance, this);
    return m_hWnd;
}

HWND CQnWnd::Create(HINSTANCE instance, int width, int height) {
    m_hInstance = instance;
    // Returns before registering anything, but after m_hInstance has been replaced.
    if (m_hWnd != nullptr) {
        return m_hWnd;
    }
    if (!RegisterWindowClass(true)) {
        return nullptr;
    }
    CREATESTRUCTA cs;
    cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    cs.dwExStyle = 0;
    cs.hMenu = nullptr;
    cs.hwndParent = nullptr;
    cs.hInstance = instance;
    cs.lpszClass = m_className;
    cs.lpszName = m_windowTitle;
    if (width == CW_USEDEFAULT) {
        cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
    } else {
        // The requested size is the client area, so the window rectangle is grown by the frame and
        // caption of the chosen style. For example, a 656 by 509 window on a 1920 by 1080 screen
        // is placed at x = (1920 − 656) / 2 = 632, y = (1080 − 509) / 2 = 285.
        RECT r{0, 0, width, height};
        AdjustWindowRectEx(&r, cs.style, false, cs.dwExStyle);
        cs.cx = r.right - r.left;
        cs.cy = r.bottom - r.top;
        cs.x = (GetSystemMetrics(SM_CXSCREEN) - cs.cx) / 2;
        cs.y = (GetSystemMetrics(SM_CYSCREEN) - cs.cy) / 2;
    }
    // Runs after position and size are computed, so a subclass can override them as well as style
    // and class.
    PreCreateWindow(cs);
    m_hWnd = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx,
                             cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, this);
    return m_hWnd;
}

LRESULT CQnWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is where the creation parameter first reaches the procedure. The object is
    // stored here and handles this message itself. Any message before it finds no pointer and
    // falls through to DefWindowProcA below.
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* self = static_cast<CQnWnd*>(cs->lpCreateParams);
        if (self == nullptr) {
            // A window of the class created without an object: nothing to route to.
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        self->m_hWnd = hwnd;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<intptr_t>(self));
        return self->WindowProc(message, wParam, lParam);
    }
    auto* self = reinterpret_cast<CQnWnd*>(GetWindowLongPtrA(hwnd, 0));
    if (self == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Kept for hooks such as OnSetCursor that read the raw parameters of the message being
    // dispatched; WM_NCCREATE does not update them.
    self->m_wParam = wParam;
    self->m_lParam = lParam;
    return self->WindowProc(message, wParam, lParam);
}

LRESULT CQnWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint must bracket the hook so the update region is validated;
            // otherwise WM_PAINT keeps coming.
            HDC dc = BeginPaint(m_hWnd, &ps);
            OnPaint(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            return OnSetCursor(lParam);
        case WM_NOTIFY:
            OnNotify(wParam, reinterpret_cast<void*>(lParam));
            return 0;
        default:
            return DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
}

// Stores the handle only. The object is not put into the window's slot, so StaticWindowProc does
// not route that window's messages here.
bool CQnWnd::Attach(HWND hwnd) {
    if (hwnd == nullptr) {
        return false;
    }
    m_hWnd = hwnd;
    return true;
}

bool CQnWnd::Destroy() {
    return DestroyWindow(m_hWnd);
}
HWND CQnWnd::GetHwnd() const {
    return m_hWnd;
}

HICON CQnWnd::GetIcon(bool big) {
    return reinterpret_cast<HICON>(
        SendMessageA(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

HICON CQnWnd::SetIcon(HICON icon, bool big) {
    return reinterpret_cast<HICON>(SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                reinterpret_cast<LPARAM>(icon)));
}

HMENU CQnWnd::GetMenu() {
    return platform::GetMenu(m_hWnd);
}
HMENU CQnWnd::GetSystemMenu(bool revert) {
    return platform::GetSystemMenu(m_hWnd, revert);
}
bool CQnWnd::SetMenu(HMENU menu) {
    return platform::SetMenu(m_hWnd, menu);
}

HFONT CQnWnd::GetFont() {
    return reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}

int CQnWnd::SetFont(HFONT font, bool redraw) {
    // Posted rather than sent, so the font is applied only once the message loop runs; the result
    // is always 1.
    platform::PostMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
    return 1;
}

bool CQnWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return platform::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

bool CQnWnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
    return platform::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

bool CQnWnd::ShowWindow(int command) {
    return platform::ShowWindow(m_hWnd, command);
}
bool CQnWnd::UpdateWindow() {
    return platform::UpdateWindow(m_hWnd);
}
bool CQnWnd::InvalidateRect(const RECT* rect, bool erase) {
    return platform::InvalidateRect(m_hWnd, rect, erase);
}
HWND CQnWnd::SetActiveWindow() {
    return platform::SetActiveWindow(m_hWnd);
}
bool CQnWnd::SetForegroundWindow() {
    return platform::SetForegroundWindow(m_hWnd);
}
HWND CQnWnd::SetFocus() {
    return platform::SetFocus(m_hWnd);
}

bool CQnWnd::CenterWindow() {
    RECT r;
    if (!GetWindowRect(&r)) {
        return false;
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // Uses the full-screen work area, not the whole screen as Create does, so the two can centre
    // differently.
    const int x = (GetSystemMetrics(SM_CXFULLSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYFULLSCREEN) - height) / 2;
    return MoveWindow(x, y, width, height, true);
}

namespace {

// Both corners of a rectangle through one of the point conversions.
bool ConvertRect(CQnWnd& wnd, bool (CQnWnd::*convert)(POINT*), RECT* rect) {
    if (rect == nullptr) {
        return false;
    }
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    // The rectangle is written only after both corners convert, so on failure the caller's
    // rectangle is left as it was.
    if (!(wnd.*convert)(&topLeft) || !(wnd.*convert)(&bottomRight)) {
        return false;
    }
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
}

}  // namespace

bool CQnWnd::ClientToScreenRect(RECT* rect) {
    return ConvertRect(*this, &CQnWnd::ClientToScreen, rect);
}

bool CQnWnd::ScreenToClientRect(RECT* rect) {
    return ConvertRect(*this, &CQnWnd::ScreenToClient, rect);
}

bool CQnWnd::GetWindowRect(RECT* rect) {
    return platform::GetWindowRect(m_hWnd, rect);
}
bool CQnWnd::GetClientRect(RECT* rect) {
    return platform::GetClientRect(m_hWnd, rect);
}
bool CQnWnd::ClientToScreen(POINT* point) {
    return platform::ClientToScreen(m_hWnd, point);
}
bool CQnWnd::ScreenToClient(POINT* point) {
    return platform::ScreenToClient(m_hWnd, point);
}

HDC CQnWnd::GetDC() {
    return platform::GetDC(m_hWnd);
}
HDC CQnWnd::GetWindowDC() {
    return platform::GetWindowDC(m_hWnd);
}
int CQnWnd::ReleaseDC(HDC dc) {
    return platform::ReleaseDC(m_hWnd, dc);
}

bool CQnWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CQnWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(m_hWnd, message, wParam, lParam);
}

int CQnWnd::GetWindowTextLength() {
    return GetWindowTextLengthA(m_hWnd);
}
int CQnWnd::GetWindowText(char* buffer, int size) {
    return GetWindowTextA(m_hWnd, buffer, size);
}

bool CQnWnd::SetWindowText(const char* format, ...) {
    // Longer captions are cut by vsnprintf to 1,023 characters plus the terminator.
    char caption[kMaxCaption] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(caption, sizeof(caption), format, args);
        va_end(args);
    }
    return SetWindowTextA(m_hWnd, caption);
}

bool CQnWnd::ReleaseCapture() {
    return platform::ReleaseCapture();
}
HWND CQnWnd::SetCapture() {
    return platform::SetCapture(m_hWnd);
}

LRESULT CQnWnd::OnCreate(CREATESTRUCTA* /*cs*/) {
    return 1;
}
void CQnWnd::OnDestroy() {
    // Ends the thread's message loop; every window that does not override this quits the
    // application when destroyed.
    PostQuitMessage(0);
}
void CQnWnd::OnPaint(HDC /*dc*/) {}

LRESULT CQnWnd::OnSetCursor(LPARAM /*lParam*/) {
    // Uses the stored parameters of the current message rather than the argument, so the default
    // handling gets the original wParam as well.
    return DefWindowProcA(m_hWnd, WM_SETCURSOR, m_wParam, m_lParam);
}

void CQnWnd::OnNotify(WPARAM /*wParam*/, void* /*header*/) {}
void CQnWnd::PreCreateWindow(CREATESTRUCTA& /*cs*/) {}
void CQnWnd::PreRegisterClass(WNDCLASSEXA& /*wc*/) {}

int CQnWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return MessageBoxA(m_hWnd, text, caption, type);
}
