#include "platform/XDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/WindowRecord.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return window != nullptr && SDL_GetWindowWMInfo(window, info) &&
           info->subsystem == SDL_SYSWM_X11;
}

WindowRecord* RecordOf(Window xwindow) {
    for (HWND hwnd : window_internal::All()) {
        WindowRecord* w = window_internal::Find(hwnd);
        SDL_SysWMinfo info;
        if (X11Info(w->sdl, &info) && info.info.x11.window == xwindow) return w;
    }
    return nullptr;
}

WindowRecord* RecordOf(SDL_Window* window) {
    return window_internal::Find(window_internal::FromSdlId(SDL_GetWindowID(window)));
}

// Whether a window manager runs: one selects the root window's substructure redirection.
bool ManagerRunning(Display* display) {
    XWindowAttributes root;
    return XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// The bounds of the display that holds the window.
bool DisplayBoundsOf(SDL_Window* window, SDL_Rect* bounds) {
    const int index = SDL_GetWindowDisplayIndex(window);
    return SDL_GetDisplayBounds(index < 0 ? 0 : index, bounds) == 0;
}

// A window the player cannot resize tells the window manager its size in its hints, as SDL keeps
// them; a window manager holds a window to the hints it has.
void SetFixedSizeHints(Display* display, Window window, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long supplied = 0;
    XGetWMNormalHints(display, window, hints, &supplied);
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    hints->flags |= PMinSize | PMaxSize;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Whether the window manager has a full screen of its own to hold windows in: it lists the state
// in the root window's _NET_SUPPORTED (EWMH).
bool HasFullScreen(Display* display, Atom fullScreenState) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        listed = std::find(atoms, atoms + count, fullScreenState) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return listed;
}

// With static gravity the position a window asks for is its client area's, wherever the window
// manager puts its frame; without, the frame's (ICCCM).
void SetStaticGravity(Display* display, Window window, bool on) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long supplied = 0;
    XGetWMNormalHints(display, window, hints, &supplied);
    if (on) {
        hints->flags |= PWinGravity;
        hints->win_gravity = StaticGravity;
    } else {
        hints->flags &= ~PWinGravity;
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// A window no window manager manages keeps its state in its own property (EWMH), for a manager
// that takes it later.
void SetStateProperty(Display* display, Window window, Atom entry, bool present) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> entries;
    bool had = false;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (atoms[i] == entry)
                had = true;
            else
                entries.push_back(atoms[i]);
        }
    }
    if (data != nullptr) XFree(data);
    if (had == present) return;
    if (present) entries.push_back(entry);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(entries.data()),
                    static_cast<int>(entries.size()));
}

// The window manager gives a window back to the root window when it lets go of it: it went away,
// or the window was withdrawn.
bool IsLetGo(const XEvent& event) {
    return event.type == ReparentNotify &&
           event.xreparent.parent == DefaultRootWindow(event.xreparent.display);
}

struct LetGoSearch {
    Window window = 0;
    bool found = false;
};

Bool NoteLetGo(Display* /*display*/, XEvent* event, XPointer argument) {
    auto* search = reinterpret_cast<LetGoSearch*>(argument);
    if (IsLetGo(*event) && event->xreparent.window == search->window) search->found = true;
    return False;
}

// SDL drops a ReparentNotify that follows an UnmapNotify unseen (it takes the pair for a window
// manager's reframing), so the UnmapNotify looks ahead for it, only looking.
bool LetGoQueued(const XUnmapEvent& unmap) {
    LetGoSearch search{unmap.window};
    XEvent unused;
    XCheckIfEvent(unmap.display, &unused, NoteLetGo, reinterpret_cast<XPointer>(&search));
    return search.found;
}

// A window whose window manager went away (ended, killed) is left where the manager had it, in
// whatever state a request it took and never carried out left it (off the screen, at the size
// before a switch, in full screen after one): with nobody left to ask, it is given what it last
// asked for. The state goes in its own property, for a manager that takes it later.
void PlaceAsAsked(Display* display, Window xwindow, const WindowRecord& w) {
    SetStateProperty(display, xwindow, XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                     w.fullScreen);
    SDL_Rect bounds;
    XWindowAttributes now;
    if (DisplayBoundsOf(w.sdl, &bounds) && XGetWindowAttributes(display, xwindow, &now) != 0) {
        if (w.fullScreen) {
            XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                              static_cast<unsigned>(bounds.h));
        } else if (w.askedWidth > 0) {
            const int x = std::max(std::min(now.x, bounds.x + bounds.w - w.askedWidth), bounds.x);
            const int y = std::max(std::min(now.y, bounds.y + bounds.h - w.askedHeight), bounds.y);
            XMoveResizeWindow(display, xwindow, x, y, static_cast<unsigned>(w.askedWidth),
                              static_cast<unsigned>(w.askedHeight));
        }
    }
    // Nobody frames it any more: SDL places it by its frame as the property tells.
    const long noFrame[4] = {0, 0, 0, 0};
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_FRAME_EXTENTS", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(noFrame), 4);
    // Nor gives it the focus back: the player's keys and pointer would go nowhere.
    if (XGetWindowAttributes(display, xwindow, &now) != 0 && now.map_state == IsViewable)
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    XFlush(display);
}

// Runs as SDL reads the display, while the message it passes on is still there to read; the
// message goes no further.
int FilterEvents(void* /*user*/, SDL_Event* e) {
    if (e->type != SDL_SYSWMEVENT) return 1;
    if (e->syswm.msg == nullptr || e->syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
    XEvent& event = e->syswm.msg->msg.x11.event;
    if (event.type == DestroyNotify) {
        if (WindowRecord* w = RecordOf(event.xdestroywindow.window)) {
            w->gone = true;
            RequestTermination();
        }
    } else if ((IsLetGo(event) || (event.type == UnmapNotify && LetGoQueued(event.xunmap))) &&
               !ManagerRunning(event.xany.display)) {
        if (const WindowRecord* w = RecordOf(event.xany.window))
            PlaceAsAsked(event.xany.display, event.xany.window, *w);
    }
    return 0;
}

// Never returns into Xlib: its caller would end the process with exit() after it.
int OnDisplayConnectionBroken(Display* /*display*/) {
    SayLastWordsAndEnd();
}

// The common error is about a window that has gone meanwhile (a box just closed, the game's
// window destroyed by another program), which is nothing to end on: the window layer hears of
// its own windows' end otherwise. Xlib holds the display here: nothing in this handler may call
// Xlib.
int OnXError(Display* /*display*/, XErrorEvent* error) {
    static constexpr const char* kCoreErrors[] = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    char code[16];
    const char* name = code;
    const unsigned number = error->error_code;
    if (number > 0 && number < std::size(kCoreErrors))
        name = kCoreErrors[number];
    else
        std::snprintf(code, sizeof code, "error %u", number);
    std::fprintf(stderr, "X %s on 0x%lx (request %u.%u); the program goes on\n", name,
                 error->resourceid, unsigned{error->request_code}, unsigned{error->minor_code});
    return 0;
}

}  // namespace

void InstallXErrorHandlers() {
    XSetIOErrorHandler(OnDisplayConnectionBroken);
    XSetErrorHandler(OnXError);
}

void StandInForUnmap(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) return;
    XEvent unmap = {};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.display = info.info.x11.display;
    unmap.xunmap.event = info.info.x11.window;
    unmap.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &unmap);
}

unsigned long DisplayWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11Info(window, &info) ? info.info.x11.window : 0;
}

void KeepOver(SDL_Window* window, unsigned long owner) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info) || owner == 0) return;
    XSetTransientForHint(info.info.x11.display, info.info.x11.window, owner);
    XFlush(info.info.x11.display);
}

bool PointerOnDisplay(SDL_Window* window, POINT* at) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY,
                       &windowX, &windowY, &buttons))
        return false;  // on another screen of the display
    *at = POINT{rootX, rootY};
    return true;
}

void HearOfDestroyedWindows() {
    SDL_SetEventFilter(FilterEvents, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

namespace {

// The window manager's answer to a resize, looked for in Xlib's queue after the events that were
// there before the request. Events are only looked at, never taken: SDL reads them all as ever.
struct ResizeAnswer {
    Window window = 0;
    int width = 0;
    int height = 0;
    int looked = 0;    // events of the queue looked at by earlier scans, or there before
    int position = 0;  // in the current scan
    bool answered = false;
};

Bool NoteResizeAnswer(Display* /*display*/, XEvent* event, XPointer argument) {
    auto* answer = reinterpret_cast<ResizeAnswer*>(argument);
    if (answer->position++ < answer->looked) return False;
    ++answer->looked;
    const XConfigureEvent& configure = event->xconfigure;
    // A synthetic ConfigureNotify is the window manager's word on the request; a real one of the
    // asked size is the resize done (by the server itself when no window manager redirects it).
    // A window manager that lets go of the window (it went away) will not answer.
    if ((event->type == ConfigureNotify && configure.window == answer->window &&
         (configure.send_event ||
          (configure.width == answer->width && configure.height == answer->height))) ||
        (IsLetGo(*event) && event->xreparent.window == answer->window))
        answer->answered = true;
    return False;
}

}  // namespace

bool RequestWindowSize(SDL_Window* window, int width, int height, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) return false;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    if (WindowRecord* w = RecordOf(window)) {
        w->askedWidth = width;
        w->askedHeight = height;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) == 0)
        SetFixedSizeHints(display, xwindow, width, height);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0 ||
        (attributes.width == width && attributes.height == height))
        return true;  // nothing to ask (i3 does not answer a request that changes nothing)
    ResizeAnswer answer;
    answer.window = xwindow;
    answer.width = width;
    answer.height = height;
    answer.looked = XEventsQueued(display, QueuedAlready);
    XResizeWindow(display, xwindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
    for (;;) {
        // Reads what has arrived, then looks at what is new.
        XEvent unused;
        answer.position = 0;
        XCheckIfEvent(display, &unused, NoteResizeAnswer, reinterpret_cast<XPointer>(&answer));
        const Uint64 now = SDL_GetTicks64();
        if (answer.answered || now >= deadline) break;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(deadline - now));
    }
    // A window manager gone before it took the window (it never lets go of it then) took the
    // request with it: there is nobody left to ask.
    if (!answer.answered && !ManagerRunning(display))
        if (const WindowRecord* w = RecordOf(window)) PlaceAsAsked(display, xwindow, *w);
    // SDL takes in the answer now; a size granted later reaches it the same way.
    SDL_PumpEvents();
    return true;
}

bool RequestFullScreen(SDL_Window* window, bool fullScreen) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) return false;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullScreenState = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // A window manager holds a window to its hints, in full screen too (openbox).
    SDL_Rect bounds;
    if (fullScreen && (SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) == 0 &&
        DisplayBoundsOf(window, &bounds))
        SetFixedSizeHints(display, xwindow, bounds.w, bounds.h);
    XWindowAttributes attributes;
    if (!ManagerRunning(display)) {
        // Nobody to ask: the window does what a manager would.
        SetStateProperty(display, xwindow, fullScreenState, fullScreen);
        if (fullScreen && DisplayBoundsOf(window, &bounds))
            XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                              static_cast<unsigned>(bounds.h));
    } else if (!HasFullScreen(display, fullScreenState)) {
        // A window manager without one (twm) would keep its title bar over the window and push
        // the window's bottom off the screen: the window asks for the display's rectangle for its
        // client area itself, the frame around it off the screen. Its state waits for a manager
        // that takes it later.
        SetStateProperty(display, xwindow, fullScreenState, fullScreen);
        SetStaticGravity(display, xwindow, fullScreen);
        if (fullScreen && DisplayBoundsOf(window, &bounds))
            XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                              static_cast<unsigned>(bounds.h));
    } else if (XGetWindowAttributes(display, xwindow, &attributes) != 0 &&
               attributes.map_state != IsUnmapped) {
        XEvent request = {};
        request.xclient.type = ClientMessage;
        request.xclient.window = xwindow;
        request.xclient.message_type = state;
        request.xclient.format = 32;
        request.xclient.data.l[0] = fullScreen ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
        request.xclient.data.l[1] = static_cast<long>(fullScreenState);
        request.xclient.data.l[3] = 1;  // from an application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    } else {
        SetStateProperty(display, xwindow, fullScreenState, fullScreen);
    }
    XFlush(display);
    return true;
}

bool AwaitDisplayEvents(SDL_Window* window, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) {
        SDL_WaitEventTimeout(nullptr, timeoutMs);
        return false;
    }
    Display* display = info.info.x11.display;
    // Events read along with a reply wait in Xlib's queue, not on the connection.
    if (XEventsQueued(display, QueuedAfterFlush) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, timeoutMs);
    }
    SDL_PumpEvents();
    return true;
}

bool WindowManagerRunning(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11Info(window, &info) && ManagerRunning(info.info.x11.display);
}

}  // namespace platform

namespace platform {

int DisplayConnection() {
    for (HWND hwnd : window_internal::All()) {
        SDL_SysWMinfo info;
        if (const WindowRecord* w = window_internal::Find(hwnd); w && X11Info(w->sdl, &info))
            return ConnectionNumber(info.info.x11.display);
    }
    return -1;
}

void ReadDisplayEvents() {
    // SDL reads until Xlib's queue is empty too, so that the connection alone tells of more.
    SDL_PumpEvents();
}

}  // namespace platform
