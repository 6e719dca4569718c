/*
 * Asks an EWMH window manager on X11 which frame it will draw around an SDL window before it is
 * shown. RequestFrameExtents first checks that _NET_SUPPORTED lists _NET_REQUEST_FRAME_EXTENTS,
 * sends the request as a client message to the root window, then polls the window's
 * _NET_FRAME_EXTENTS property until a plausible answer appears or the time runs out. ReadLongs and
 * Supported both wrap XGetWindowProperty and free its buffer on every path.
 */
#include "platform/FrameExtents.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace platform {

namespace {

// A window manager that takes the request answers at once; this only bounds a silent one.
constexpr auto kAnswerTime = std::chrono::milliseconds(500);
// Anything wider is no frame a window manager draws.
constexpr long kMaxExtent = 512;

// A 32-bit property holds longs on the client side.
bool ReadLongs(Display* display, Window window, Atom property, Atom type, unsigned long count,
               long* out) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so a count of 4 asks for exactly the four extents.
    const bool read =
        XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False, type,
                           &actualType, &actualFormat, &items, &after, &data) == Success;
    // A property of another type or format, or with fewer items than asked for, counts as no
    // answer.
    const bool ok = read && actualType == type && actualFormat == 32 && items == count;
    if (ok) {
        // Xlib hands format-32 data back as an array of long, even where long is 64 bits wide.
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) out[i] = values[i];
    }
    if (data != nullptr) XFree(data);
    return ok;
}

// The running window manager lists the request among the hints it supports.
bool Supported(Display* display, Window root, Atom request) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    bool found = false;
    // At most 4096 atoms are read; any further ones in a longer list are not searched.
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items && !found; ++i) found = atoms[i] == request;
    }
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace

bool RequestFrameExtents(SDL_Window* window, FrameExtents* extents) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL_GetWindowWMInfo needs the version filled in first; any subsystem other than X11 gives
    // false.
    if (window == nullptr || extents == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Window root = DefaultRootWindow(display);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    // Without support no answer would ever come, so the call returns without waiting.
    if (!Supported(display, root, request)) return false;
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);

    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    // EWMH messages to the root window go out with these masks so that the window manager receives
    // them.
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    for (;;) {
        // XSync flushes the request and waits for the server, so the read below sees the window
        // manager's latest change.
        XSync(display, False);
        long values[4];  // left, right, top, bottom
        if (ReadLongs(display, xwindow, property, XA_CARDINAL, 4, values)) {
            // A single value outside 0..kMaxExtent rejects the whole answer.
            for (long value : values)
                if (value < 0 || value > kMaxExtent) return false;
            *extents =
                FrameExtents{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[2]),
                             static_cast<int32_t>(values[1]), static_cast<int32_t>(values[3])};
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Polls every 2 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace platform
