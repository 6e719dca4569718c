#include "platform/XDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include "platform/Termination.h"
#include "platform/WindowRecord.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace platform {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return window != nullptr && SDL_GetWindowWMInfo(window, info) &&
           info->subsystem == SDL_SYSWM_X11;
}

// Runs as SDL reads the display, while the message it passes on is still there to read; the
// message goes no further.
int FilterEvents(void* /*user*/, SDL_Event* e) {
    if (e->type != SDL_SYSWMEVENT) return 1;
    if (e->syswm.msg == nullptr || e->syswm.msg->subsystem != SDL_SYSWM_X11 ||
        e->syswm.msg->msg.x11.event.type != DestroyNotify)
        return 0;
    const Window destroyed = e->syswm.msg->msg.x11.event.xdestroywindow.window;
    for (HWND hwnd : window_internal::All()) {
        WindowRecord* w = window_internal::Find(hwnd);
        SDL_SysWMinfo info;
        if (X11Info(w->sdl, &info) && info.info.x11.window == destroyed) {
            w->gone = true;
            RequestTermination();
        }
    }
    return 0;
}

}  // namespace

void WaitForDisplayInput(SDL_Window* window, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) {
        SDL_WaitEventTimeout(nullptr, timeoutMs);
        return;
    }
    // Events read along with a reply wait in Xlib's queue, not on the connection.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    pollfd connection{ConnectionNumber(info.info.x11.display), POLLIN, 0};
    poll(&connection, 1, timeoutMs);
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

bool GetDisplayedWindowSize(SDL_Window* window, int* width, int* height) {
    SDL_SysWMinfo info;
    XWindowAttributes attributes;
    if (!X11Info(window, &info) ||
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

void HearOfDestroyedWindows() {
    SDL_SetEventFilter(FilterEvents, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool AwaitDisplayEvents(SDL_Window* window, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!X11Info(window, &info)) return false;
    Display* display = info.info.x11.display;
    // Events read along with a reply wait in Xlib's queue, not on the connection.
    if (XEventsQueued(display, QueuedAfterFlush) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, timeoutMs);
    }
    SDL_PumpEvents();
    return true;
}

}  // namespace platform
