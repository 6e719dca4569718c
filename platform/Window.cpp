#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cursor.h"
#include "platform/FrameExtents.h"
#include "platform/Message.h"
#include "platform/ProcessEnd.h"
#include "platform/Text.h"
#include "platform/WindowRecord.h"
#include "platform/XDisplay.h"
#include "platform/input/InputState.h"

namespace platform {

struct ModuleRecord {};
struct BrushRecord {
    int colorIndex = 0;
};

namespace {

constexpr const char* kWindowDataKey = "vx.window";
// A window manager answers (frames a window, takes or refuses a size) at once unless it is stopped
// or busy with its own work; this only bounds one that never answers.
constexpr int kAnswerWaitMs = 5000;
constexpr int kSysColorCount = 31;

thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ClassInfo {
    WNDCLASSEXA wc;
    std::string name;
};

struct WindowState {
    std::map<std::string, ClassInfo> classes;  // by lower-case name
    std::vector<std::unique_ptr<WindowRecord>> windows;
    std::map<std::string, UINT> registeredMessages;
    HWND active = nullptr;
    HWND capture = nullptr;
    int32_t testDesktopWidth = 0;
    int32_t testDesktopHeight = 0;
    bool swapButtons = false;
    int videoState = 0;  // 0 not tried, 1 running, -1 failed
    // The frame the desktop puts around a captioned window, fixed and resizable: asked of the
    // window manager once, then taken from what shown windows report.
    FrameExtents captionFrame[2];
    bool captionFrameKnown[2] = {};
};

// Never destroyed: window objects held by static objects (the game's main window) ask after
// their windows when they go, after every function-local static.
WindowState& State() {
    static auto* state = new WindowState;
    return *state;
}

std::string Lower(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

RECT ToRect(const SDL_Rect& r) {
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// A display's bounds (or its usable part), both replaced by the test size when set.
RECT Bounds(int index, int (*query)(int, SDL_Rect*)) {
    WindowState& s = State();
    if (s.testDesktopWidth > 0 && s.testDesktopHeight > 0) {
        return RECT{0, 0, s.testDesktopWidth, s.testDesktopHeight};
    }
    SDL_Rect r{0, 0, 0, 0};
    if (!window_internal::EnsureVideo() || query(index, &r) != 0) {
        return RECT{0, 0, 0, 0};
    }
    return ToRect(r);
}

RECT DisplayBounds(int index) {
    return Bounds(index, SDL_GetDisplayBounds);
}

RECT UsableBounds(int index) {
    const RECT usable = Bounds(index, SDL_GetDisplayUsableBounds);
    return usable.right > usable.left ? usable : DisplayBounds(index);
}

int DisplayOf(const WindowRecord* w) {
    const int index = w != nullptr && w->sdl != nullptr ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
    return index < 0 ? 0 : index;
}

bool IsPopupStyle(DWORD style) {
    return (style & WS_CAPTION) != WS_CAPTION;
}

// Held in the desktop's full screen by SDL itself (displays other than X11), which takes the
// display's size for the window's at once: that of the desktop as the layer has it. On X11 the
// window manager's answer tells the window's size, whenever it comes.
bool HeldBySdl(const WindowRecord* w) {
    return (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

int FrameKind(DWORD style) {
    return (style & WS_THICKFRAME) != 0 ? 1 : 0;
}

// The frame around a window of this style, none for popups. Before any window of the kind was
// shown, the window manager is asked with a hidden window that is never shown.
FrameExtents CaptionFrame(DWORD style) {
    if (IsPopupStyle(style)) {
        return {};
    }
    WindowState& s = State();
    const int kind = FrameKind(style);
    if (!s.captionFrameKnown[kind] && window_internal::EnsureVideo()) {
        s.captionFrameKnown[kind] = true;
        if (!window_internal::IsHeadless()) {
            const Uint32 flags = SDL_WINDOW_HIDDEN | (kind == 1 ? SDL_WINDOW_RESIZABLE : 0);
            if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 64, 64, flags)) {
                RequestFrameExtents(probe, &s.captionFrame[kind]);
                SDL_DestroyWindow(probe);
            }
        }
    }
    return s.captionFrame[kind];
}

// The frame around the window now: once it is shown, what the window manager drew as SDL
// reports it (the graphics layer may have taken it away); before, what the desktop's windows
// of its kind have.
FrameExtents FrameOf(WindowRecord* w) {
    if (w->fullScreen || IsPopupStyle(w->style)) {
        return {};
    }
    if (!w->shown) {
        return CaptionFrame(w->style);
    }
    FrameExtents seen;
    SDL_GetWindowBordersSize(w->sdl, &seen.top, &seen.left, &seen.bottom, &seen.right);
    if (seen != FrameExtents{}) {
        WindowState& s = State();
        s.captionFrame[FrameKind(w->style)] = seen;
        s.captionFrameKnown[FrameKind(w->style)] = true;
    }
    return seen;
}

// Until a window is first shown, SDL's position for it is where the window manager will put
// the frame's top-left corner (X11 places a new window's frame at the asked position); once it
// is shown, SDL reports and takes the client area's position.
POINT ClientOrigin(WindowRecord* w) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    if (w->shown) {
        return POINT{x, y};
    }
    const FrameExtents f = FrameOf(w);
    return POINT{x + f.left, y + f.top};
}

// For a shown window that just got or lost its frame: waits until SDL has heard of it from the
// window manager, so that SDL's position and borders refer to the client area when the window
// is placed next (placed with borders SDL does not know yet, it would miss by the frame).
void AwaitFrame(SDL_Window* sdl, bool framed, DWORD style) {
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) == 0 ||
        CaptionFrame(style | WS_CAPTION) == FrameExtents{}) {
        return;  // the window manager has nothing to tell
    }
    const Uint64 deadline = SDL_GetTicks64() + kAnswerWaitMs;
    FrameExtents seen;
    while (SDL_GetWindowBordersSize(sdl, &seen.top, &seen.left, &seen.bottom, &seen.right) != 0 ||
           (seen != FrameExtents{}) != framed) {
        const Uint64 now = SDL_GetTicks64();
        // A window manager that went away tells nothing any more.
        if (now >= deadline || !AwaitDisplayEvents(sdl, static_cast<int>(deadline - now)) ||
            !WindowManagerRunning(sdl)) {
            return;
        }
    }
}

// The window flag the renderer SDL makes first needs. SDL_CreateRenderer re-creates a window
// without it, which on X11 replaces the shown window by a second one: windows are made ready.
Uint32 RendererWindowFlag() {
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 ||
            (wanted != nullptr && wanted[0] != '\0' && SDL_strcasecmp(wanted, info.name) != 0)) {
            continue;
        }
        // "opengl", "opengles2", "opengles" draw through a GL context of the window.
        return std::strncmp(info.name, "opengl", 6) == 0 ? SDL_WINDOW_OPENGL : 0;
    }
    return 0;
}

void ApplyStyle(WindowRecord* w) {
    SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    SetSdlWindowFramed(w->sdl, !IsPopupStyle(w->style));
}

bool WillSendEvents() {
    return !window_internal::IsHeadless();
}

void Place(WindowRecord* w, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    const RECT display = DisplayBounds(DisplayOf(w));
    const bool covers = x == display.left && y == display.top &&
                        cx == display.right - display.left && cy == display.bottom - display.top;
    if (IsPopupStyle(w->style) && covers) {
        if (!w->fullScreen) {
            SetSdlWindowFullScreen(w->sdl, true);
        }
        return;
    }
    // Only a popup's full screen comes from its placement; the graphics layer gives a captioned
    // window its own and takes it away again.
    if (w->fullScreen && IsPopupStyle(w->style)) {
        SetSdlWindowFullScreen(w->sdl, false);
    }
    const FrameExtents f = FrameOf(w);
    SetSdlWindowSize(w->sdl, std::max(cx - f.left - f.right, 1),
                     std::max(cy - f.top - f.bottom, 1));
    if (w->shown) {
        SDL_SetWindowPosition(w->sdl, x + f.left, y + f.top);
    } else {
        SDL_SetWindowPosition(w->sdl, x, y);
    }
}

// A display named but not there any more (its server ended with the session, a remote link
// dropped) is not the same as none named at all.
std::string NoDisplayReason() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') {
            return std::string("the display ") + name + " (" + variable +
                   ") went away or cannot be reached: no window can be shown on it";
        }
    }
    return "no display to show a window on (DISPLAY or WAYLAND_DISPLAY)";
}

void Activate(HWND hwnd) {
    WindowState& s = State();
    if (s.active == hwnd) {
        return;
    }
    const HWND previous = s.active;
    s.active = hwnd;
    if (window_internal::Find(previous) != nullptr) {
        input::OnDeactivate(previous);
        PostMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    if (hwnd != nullptr) {
        PostMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
}

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

namespace window_internal {

WindowRecord* Find(HWND hwnd) {
    if (hwnd == nullptr) {
        return nullptr;
    }
    for (auto& w : State().windows) {
        if (w.get() == hwnd) {
            return w.get();
        }
    }
    return nullptr;
}

HWND FromSdlId(uint32_t windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    if (sdl == nullptr) {
        return nullptr;
    }
    return Find(static_cast<WindowRecord*>(SDL_GetWindowData(sdl, kWindowDataKey)));
}

std::vector<HWND> All() {
    std::vector<HWND> out;
    for (auto& w : State().windows) {
        out.push_back(w.get());
    }
    return out;
}

void EnsureEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        HearOfDestroyedWindows();
    }
}

bool EnsureVideo() {
    WindowState& s = State();
    if (s.videoState == 0) {
        EnsureEvents();
        s.videoState = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
        // Without a desktop SDL falls back to a driver that shows nothing: the game would run
        // unseen, and take that driver's small screen for the desktop's (and go to the scaled
        // window for good). Only a run that names such a driver gets one.
        const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (s.videoState == 1 && IsHeadless() && (requested == nullptr || *requested == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            s.videoState = -1;
        }
        if (s.videoState != 1) {
            std::fprintf(stderr, "%s\n", NoDisplayReason().c_str());
        }
    }
    return s.videoState == 1;
}

bool IsHeadless() {
    if (State().videoState != 1) {
        return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "offscreen") == 0;
}

void OnFocus(HWND hwnd, bool gained) {
    if (gained) {
        Activate(hwnd);
    } else if (State().active == hwnd) {
        Activate(nullptr);
    }
}

}  // namespace window_internal

HINSTANCE GetModuleHandleA(const char* moduleName) {
    static ModuleRecord program;
    return moduleName == nullptr ? &program : nullptr;
}

WORD RegisterClassExA(const WNDCLASSEXA& wc) {
    if (wc.lpszClassName == nullptr || wc.lpszClassName[0] == '\0' || wc.lpfnWndProc == nullptr ||
        wc.cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowState& s = State();
    const std::string key = Lower(wc.lpszClassName);
    if (s.classes.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassInfo info{wc, wc.lpszClassName};
    info.wc.lpszClassName = nullptr;  // the caller's buffer may go away; the name is kept here
    s.classes.emplace(key, std::move(info));
    SetLastError(ERROR_SUCCESS);
    return static_cast<WORD>(0xC000 + s.classes.size());
}

bool UnregisterClassA(const char* className, HINSTANCE /*instance*/) {
    return State().classes.erase(Lower(className)) != 0;
}

HBRUSH GetSysColorBrush(int colorIndex) {
    static BrushRecord brushes[kSysColorCount];
    if (colorIndex < 0 || colorIndex >= kSysColorCount) {
        return nullptr;
    }
    brushes[colorIndex].colorIndex = colorIndex;
    return &brushes[colorIndex];
}

bool AdjustWindowRectEx(RECT* rect, DWORD style, bool /*menu*/, DWORD /*exStyle*/) {
    if (rect == nullptr) {
        return false;
    }
    const FrameExtents f = CaptionFrame(style);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return true;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    WindowState& s = State();
    auto cls = s.classes.find(Lower(className));
    if (cls == s.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (!window_internal::EnsureVideo()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const RECT usable = UsableBounds(0);
    const int32_t usableW = usable.right - usable.left;
    const int32_t usableH = usable.bottom - usable.top;
    if (width == CW_USEDEFAULT) {
        width = usableW / 2;
        height = usableH / 2;
    }
    if (x == CW_USEDEFAULT) {
        x = usable.left + (usableW - width) / 2;
        y = usable.top + (usableH - height) / 2;
    }
    if (!IsPopupStyle(style)) {
        // The whole window, frame included, is shrunk to the usable area and moved into it, as
        // the system keeps captioned windows.
        width = std::min(width, usableW);
        height = std::min(height, usableH);
        x = std::clamp(x, usable.left, usable.right - width);
        y = std::clamp(y, usable.top, usable.bottom - height);
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (IsPopupStyle(style)) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if ((style & WS_THICKFRAME) != 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    // SDL takes the client size; the position is the frame's until the window is shown.
    const FrameExtents f = CaptionFrame(style);
    const int32_t clientW = std::max(width - f.left - f.right, 1);
    const int32_t clientH = std::max(height - f.top - f.bottom, 1);
    const std::string title = windowName != nullptr ? windowName : "";
    SDL_Window* sdl = SDL_CreateWindow(Cp932ToUtf8(title).c_str(), x, y, clientW, clientH,
                                       flags | RendererWindowFlag());
    if (sdl == nullptr) {
        // A desktop without the renderer's needs still gets the window; the renderer finds
        // another way to draw into it.
        sdl = SDL_CreateWindow(Cp932ToUtf8(title).c_str(), x, y, clientW, clientH, flags);
    }
    if (sdl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    WindowRecord* w = record.get();
    const WNDCLASSEXA& wc = cls->second.wc;
    w->className = cls->second.name;
    w->proc = wc.lpfnWndProc;
    w->sdl = sdl;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = parent;
    w->instance = instance;
    w->classCursor = wc.hCursor;
    w->extra.assign((static_cast<size_t>(wc.cbWndExtra) + sizeof(intptr_t) - 1) / sizeof(intptr_t),
                    0);
    w->title = title;
    w->menu = menu;
    w->bigIcon = wc.hIcon;
    w->smallIcon = wc.hIconSm;
    w->dc.hwnd = w;
    SDL_SetWindowData(sdl, kWindowDataKey, w);
    s.windows.push_back(std::move(record));
    if (w->bigIcon != nullptr) {
        ApplyWindowIcon(sdl, w->bigIcon);
    }

    CREATESTRUCTA cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (SendMessageA(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
        DestroyWindow(w);
        return nullptr;
    }
    if (SendMessageA(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (window_internal::Find(w) != nullptr && (style & WS_VISIBLE) != 0) {
        ShowWindow(w, SW_SHOW);
    }
    return window_internal::Find(w);
}

bool DestroyWindow(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    WindowState& s = State();
    if (s.active == hwnd) {
        s.active = nullptr;
        input::OnDeactivate(hwnd);
    }
    if (s.capture == hwnd) {
        s.capture = nullptr;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    // A window destroyed from inside its own messages is gone only once.
    w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return true;
    }
    input::OnWindowDestroyed(hwnd);
    if (w->gone) StandInForUnmap(w->sdl);
    SDL_DestroyWindow(w->sdl);
    auto it = std::find_if(s.windows.begin(), s.windows.end(),
                           [hwnd](const auto& r) { return r.get() == hwnd; });
    s.windows.erase(it);
    DiscardWindowMessages(hwnd);
    return true;
}

bool IsWindow(HWND hwnd) {
    return window_internal::Find(hwnd) != nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_NCCREATE:
            return 1;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageA(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & kKeyAltDown) != 0) {
                PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SETICON: {
            HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
            HICON old = slot;
            slot = reinterpret_cast<HICON>(lParam);
            if (wParam == ICON_BIG || w->bigIcon == nullptr) {
                ApplyWindowIcon(w->sdl, slot);
            }
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
        case WM_SETTEXT:
            return SetWindowTextA(hwnd, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->title.size());
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(w->font);
        case WM_SETCURSOR:
            if (w->classCursor != nullptr) {
                SetCursor(w->classCursor);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->proc(hwnd, message, wParam, lParam);
}

intptr_t GetWindowLongPtrA(HWND hwnd, int index) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE) {
        return static_cast<intptr_t>(w->style);
    }
    if (index == GWL_EXSTYLE) {
        return static_cast<intptr_t>(w->exStyle);
    }
    const size_t slot = static_cast<size_t>(index) / sizeof(intptr_t);
    if (index < 0 || index % static_cast<int>(sizeof(intptr_t)) != 0 || slot >= w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return w->extra[slot];
}

intptr_t SetWindowLongPtrA(HWND hwnd, int index, intptr_t value) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        const intptr_t old = static_cast<intptr_t>(field);
        field = static_cast<DWORD>(value);
        if (index == GWL_STYLE) {
            ApplyStyle(w);
        }
        return old;
    }
    const size_t slot = static_cast<size_t>(index) / sizeof(intptr_t);
    if (index < 0 || index % static_cast<int>(sizeof(intptr_t)) != 0 || slot >= w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const intptr_t old = w->extra[slot];
    w->extra[slot] = value;
    return old;
}

bool ShowWindow(HWND hwnd, int command) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    const bool wasVisible = w->visible;
    const Uint32 flags = SDL_GetWindowFlags(w->sdl);
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(w->sdl);
            w->visible = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
            w->visible = true;
            w->minimized = true;
            break;
        case SW_MAXIMIZE:
            if (WillSendEvents() && (flags & SDL_WINDOW_MAXIMIZED) == 0) {
                ++w->ignoreMaximized;
            }
            SDL_ShowWindow(w->sdl);
            SDL_MaximizeWindow(w->sdl);
            w->visible = true;
            w->minimized = false;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
            w->visible = true;
            w->minimized = false;
            break;
        default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
            SDL_ShowWindow(w->sdl);
            w->visible = true;
            break;
    }
    if (w->visible && !wasVisible) {
        w->invalid = true;
    }
    if (w->visible && !w->shown) {
        w->shown = true;
        AwaitFrame(w->sdl, !IsPopupStyle(w->style) && !w->fullScreen, w->style);
    }
    return wasVisible;
}

bool IsWindowVisible(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr && w->visible;
}

bool IsIconic(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr && w->minimized;
}

bool UpdateWindow(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    if (w->invalid) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    return true;
}

bool InvalidateRect(HWND hwnd, const RECT* /*rect*/, bool /*erase*/) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    w->invalid = true;
    wake::WakeMainThread();
    return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr || paint == nullptr) {
        return nullptr;
    }
    w->invalid = false;
    paint->hdc = &w->dc;
    paint->fErase = false;
    GetClientRect(hwnd, &paint->rcPaint);
    return paint->hdc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    return window_internal::Find(hwnd) != nullptr && paint != nullptr;
}

HDC GetDC(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr ? &w->dc : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

int ReleaseDC(HWND hwnd, HDC dc) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr && dc == &w->dc ? 1 : 0;
}

HWND WindowFromDC(HDC dc) {
    return dc != nullptr && window_internal::Find(dc->hwnd) != nullptr ? dc->hwnd : nullptr;
}

bool SetWindowPos(HWND hwnd, HWND /*insertAfter*/, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    if ((flags & SWP_FRAMECHANGED) != 0) {
        ApplyStyle(w);
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        RECT current;
        GetWindowRect(hwnd, &current);
        if ((flags & SWP_NOMOVE) != 0) {
            x = current.left;
            y = current.top;
        }
        if ((flags & SWP_NOSIZE) != 0) {
            cx = current.right - current.left;
            cy = current.bottom - current.top;
        }
        Place(w, x, y, cx, cy);
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(hwnd, SW_HIDE);
    }
    return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) {
        return false;
    }
    return !repaint || InvalidateRect(hwnd, nullptr, true);
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr || rect == nullptr) {
        return false;
    }
    if (HeldBySdl(w)) {
        *rect = DisplayBounds(DisplayOf(w));
        return true;
    }
    int cx = 0, cy = 0;
    SDL_GetWindowSize(w->sdl, &cx, &cy);
    const POINT origin = ClientOrigin(w);
    const FrameExtents f = FrameOf(w);
    *rect = RECT{origin.x - f.left, origin.y - f.top, origin.x + cx + f.right,
                 origin.y + cy + f.bottom};
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr || rect == nullptr) {
        return false;
    }
    if (HeldBySdl(w)) {
        const RECT display = DisplayBounds(DisplayOf(w));
        *rect = RECT{0, 0, display.right - display.left, display.bottom - display.top};
        return true;
    }
    int cx = 0, cy = 0;
    SDL_GetWindowSize(w->sdl, &cx, &cy);
    *rect = RECT{0, 0, cx, cy};
    return true;
}

namespace {

// The client area's top-left corner on the desktop.
bool ClientOriginOf(HWND hwnd, POINT* origin) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    if (HeldBySdl(w)) {
        const RECT display = DisplayBounds(DisplayOf(w));
        *origin = POINT{display.left, display.top};
    } else {
        *origin = ClientOrigin(w);
    }
    return true;
}

}  // namespace

bool ClientToScreen(HWND hwnd, POINT* point) {
    POINT origin;
    if (point == nullptr || !ClientOriginOf(hwnd, &origin)) {
        return false;
    }
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
    POINT origin;
    if (point == nullptr || !ClientOriginOf(hwnd, &origin)) {
        return false;
    }
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

HWND SetActiveWindow(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    const HWND previous = State().active;
    if (w == nullptr) {
        return nullptr;
    }
    SDL_RaiseWindow(w->sdl);
    Activate(hwnd);
    return previous;
}

bool SetForegroundWindow(HWND hwnd) {
    if (window_internal::Find(hwnd) == nullptr) {
        return false;
    }
    SetActiveWindow(hwnd);
    return true;
}

HWND SetFocus(HWND hwnd) {
    return SetActiveWindow(hwnd);
}

HWND GetActiveWindow() {
    return State().active;
}

int GetWindowTextLengthA(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr ? static_cast<int>(w->title.size()) : 0;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    const size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool SetWindowTextA(HWND hwnd, const char* text) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    w->title = text != nullptr ? text : "";
    SDL_SetWindowTitle(w->sdl, Cp932ToUtf8(w->title).c_str());
    return true;
}

HMENU GetMenu(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr ? w->menu : nullptr;
}

HMENU GetSystemMenu(HWND /*hwnd*/, bool /*revert*/) {
    return nullptr;
}

bool SetMenu(HWND hwnd, HMENU menu) {
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    w->menu = menu;
    return true;
}

HWND SetCapture(HWND hwnd) {
    WindowState& s = State();
    const HWND previous = s.capture;
    if (window_internal::Find(hwnd) != nullptr) {
        s.capture = hwnd;
        SDL_CaptureMouse(SDL_TRUE);
    }
    return previous;
}

bool ReleaseCapture() {
    State().capture = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    return true;
}

HWND GetCapture() {
    return State().capture;
}

HWND GetDesktopWindow() {
    return nullptr;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: {
            const RECT r = DisplayBounds(0);
            return r.right - r.left;
        }
        case SM_CYSCREEN: {
            const RECT r = DisplayBounds(0);
            return r.bottom - r.top;
        }
        case SM_CXFULLSCREEN: {
            const RECT r = UsableBounds(0);
            return r.right - r.left;
        }
        case SM_CYFULLSCREEN: {
            const RECT r = UsableBounds(0);
            return r.bottom - r.top;
        }
        case SM_SWAPBUTTON:
            // Buttons arrive after the desktop's own mapping, as DirectInput reports them; the
            // desktop's swap setting is not visible through SDL, so it reads as off unless a
            // test sets it.
            return State().swapButtons ? 1 : 0;
        default:
            return 0;
    }
}

bool GetMonitorRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) {
        return false;
    }
    *rect = DisplayBounds(DisplayOf(window_internal::Find(hwnd)));
    return rect->right > rect->left;
}

bool SetCursorPos(int32_t x, int32_t y) {
    HWND target = State().active;
    for (HWND hwnd : window_internal::All()) {
        RECT r;
        if (target == nullptr && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && x >= r.left &&
            x < r.right && y >= r.top && y < r.bottom) {
            target = hwnd;
        }
    }
    WindowRecord* w = window_internal::Find(target);
    if (w == nullptr) {
        return false;
    }
    POINT client{x, y};
    ScreenToClient(target, &client);
    input::SetPointer(target, client.x, client.y);
    SDL_WarpMouseInWindow(w->sdl, client.x, client.y);
    return true;
}

bool GetCursorPos(POINT* point) {
    if (point == nullptr) {
        return false;
    }
    PumpEvents();  // the pointer as of now
    HWND hwnd = nullptr;
    POINT client;
    input::GetPointer(&hwnd, &client);
    RECT area;
    if (!GetClientRect(hwnd, &area)) {
        *point = client;
        return true;
    }
    // SDL keeps a pointer that left the window at the window's edge, where it would point at
    // what is drawn there: on the edge, the display is asked where the pointer really is.
    const bool onEdge = client.x <= area.left || client.y <= area.top ||
                        client.x >= area.right - 1 || client.y >= area.bottom - 1;
    if (onEdge && PointerOnDisplay(GetSdlWindow(hwnd), point)) {
        return true;
    }
    ClientToScreen(hwnd, &client);
    *point = client;
    return true;
}

std::string GetWindowNameOnDisplay(HWND hwnd) {
    const unsigned long id = DisplayWindowOf(GetSdlWindow(hwnd));
    return id != 0 ? std::to_string(id) : std::string();
}

UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    WindowState& s = State();
    const std::string key = Lower(name);
    auto it = s.registeredMessages.find(key);
    if (it != s.registeredMessages.end()) {
        return it->second;
    }
    const UINT id = static_cast<UINT>(0xC000 + s.registeredMessages.size());
    s.registeredMessages.emplace(key, id);
    return id;
}

SDL_Window* GetSdlWindow(HWND hwnd) {
    WindowRecord* w = window_internal::Find(hwnd);
    return w != nullptr ? w->sdl : nullptr;
}

void SetSdlWindowFramed(SDL_Window* window, bool framed) {
    if (window == nullptr) {
        return;
    }
    SDL_SetWindowBordered(window, framed ? SDL_TRUE : SDL_FALSE);
    const WindowRecord* w =
        static_cast<const WindowRecord*>(SDL_GetWindowData(window, kWindowDataKey));
    AwaitFrame(window, framed, w != nullptr ? w->style : WS_CAPTION);
}

void SetSdlWindowFullScreen(SDL_Window* window, bool fullScreen) {
    if (auto* w = static_cast<WindowRecord*>(SDL_GetWindowData(window, kWindowDataKey))) {
        w->fullScreen = fullScreen;
    }
    if (!RequestFullScreen(window, fullScreen)) {
        SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

void SetSdlWindowSize(SDL_Window* window, int32_t width, int32_t height) {
    if (!RequestWindowSize(window, width, height, kAnswerWaitMs)) {
        SDL_SetWindowSize(window, width, height);
    }
}

void DestroyAllWindows() {
    for (HWND hwnd : window_internal::All()) {
        DestroyWindow(hwnd);
    }
}

void ShutdownPlatform() {
    MainThreadEnds();
    DestroyAllWindows();
    SDL_Quit();
    WindowState& s = State();
    s.videoState = 0;
    // What that display's window manager told of its frames goes with the display.
    s.captionFrameKnown[0] = s.captionFrameKnown[1] = false;
}

void SetDesktopSizeForTest(int32_t width, int32_t height) {
    State().testDesktopWidth = width;
    State().testDesktopHeight = height;
}

void SetSwapButtonsForTest(bool swapped) {
    State().swapButtons = swapped;
}

}  // namespace platform
