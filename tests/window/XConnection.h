// What Xlib tells about the windows on a test's display, and a window manager to manage it.
// Kept apart from XvfbDisplay.h: Xlib's macros (None, Bool, Status...) break other headers, so
// include this one last.
#pragma once

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "XvfbDisplay.h"

namespace xvfb {

// An Xlib connection to the test's display. A window that went away between two questions
// reads as empty, instead of Xlib's default ending the process on the error.
class Connection {
public:
    explicit Connection(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Connection() {
        if (m_display) XCloseDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ::Display* Get() const { return m_display; }
    Window Root() const { return DefaultRootWindow(m_display); }

    // The 32-bit values of a property (CARDINAL, WINDOW or ATOM), empty when it is not set.
    std::vector<long> Longs(Window window, const char* property, Atom type) const {
        XSync(m_display, False);
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1024,
                               False, type, &actualType, &format, &items, &after,
                               &data) == Success &&
            actualType == type && format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + items);
        }
        if (data) XFree(data);
        return out;
    }

    // The window a manager names on the root window names itself (EWMH): a manager that was
    // killed leaves the root's word behind, not its window.
    bool WindowManagerRunning() const {
        const std::vector<long> check = Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return check.size() == 1 &&
               Longs(Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
    }

    // Some client redirects the root window's children to itself, as only a window manager does.
    bool RootRedirected() const {
        XWindowAttributes root;
        return XGetWindowAttributes(m_display, Root(), &root) &&
               (root.all_event_masks & SubstructureRedirectMask) != 0;
    }

    // A window manager has taken the window into a frame of its own.
    bool Reparented(Window window) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        return parent != root;
    }

    // The managed top-level windows of a process.
    std::vector<Window> ClientsOf(pid_t pid) const {
        std::vector<Window> out;
        for (long client : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const std::vector<long> owner =
                Longs(static_cast<Window>(client), "_NET_WM_PID", XA_CARDINAL);
            if (owner.size() == 1 && owner[0] == pid) out.push_back(static_cast<Window>(client));
        }
        return out;
    }

    // The windows of a process in a frame of a window manager's, one level below the root.
    std::vector<Window> FramedWindowsOf(pid_t pid) const {
        std::vector<Window> out;
        Window root = 0, parent = 0;
        Window* frames = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, Root(), &root, &parent, &frames, &count)) return out;
        for (unsigned int i = 0; i < count; ++i) {
            Window* children = nullptr;
            unsigned int childCount = 0;
            if (!XQueryTree(m_display, frames[i], &root, &parent, &children, &childCount)) continue;
            for (unsigned int j = 0; j < childCount; ++j)
                if (Longs(children[j], "_NET_WM_PID", XA_CARDINAL) == std::vector<long>{pid})
                    out.push_back(children[j]);
            if (children) XFree(children);
        }
        if (frames) XFree(frames);
        return out;
    }

    // The shown windows of a process straight below the root, as they are without a window
    // manager.
    std::vector<Window> TopLevelWindowsOf(pid_t pid) const {
        std::vector<Window> out;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, Root(), &root, &parent, &children, &count)) return out;
        for (unsigned int i = 0; i < count; ++i) {
            const std::vector<long> owner = Longs(children[i], "_NET_WM_PID", XA_CARDINAL);
            XWindowAttributes attributes;
            if (owner.size() == 1 && owner[0] == pid &&
                XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }

    // Mapped, with every window above it mapped too.
    bool Viewable(Window window) const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The client area's top-left corner on the screen.
    std::pair<int, int> Origin(Window window) const {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, Root(), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::pair<int, int> Size(Window window) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
    }

    // Asks the window to close, as a window manager does when the player clicks its close
    // button.
    void AskToClose(Window window) const {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

private:
    ::Display* m_display;
};

// Starts a window manager (its command line) on the display and waits until it manages the
// screen: until it names itself (EWMH), or for one that knows nothing of EWMH (`ewmh` false: twm),
// until it redirects the root window's children. False when it did not come up.
inline bool StartWindowManager(Child& manager, const std::string& display, const std::string& home,
                               const std::vector<std::string>& argv, bool ewmh = true) {
    std::vector<std::string> env;
    for (const std::string& entry : CopyEnv())
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
            entry.rfind("XDG_", 0) != 0)
            env.push_back(entry);
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devNull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    const bool started = manager.Start(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
    if (!started) return false;
    Connection x(display);
    if (!x.Get()) return false;
    return manager.WaitWhileRunning(
        [&] { return ewmh ? x.WindowManagerRunning() : x.RootRedirected(); },
        std::chrono::seconds(60));
}

}  // namespace xvfb
