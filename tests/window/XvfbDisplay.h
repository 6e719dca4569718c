// A display of the test's own: Xvfb with a screen of a chosen size, optionally managed by
// openbox, and what Xlib tells about the windows on it. Child processes are killed when the test
// lets go of them.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status...) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xvfb {

// A child process that is killed when the test lets go of it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        return posix_spawnp(&m_pid, args[0], actions, nullptr, args.data(), envp.data()) == 0;
    }

    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

inline std::vector<std::string> CopyEnv() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    return env;
}

// Starts Xvfb with one screen of width × height; it picks a free display number and writes it
// to the pipe. The display's name (":N"), empty when Xvfb did not start.
inline std::string StartXvfb(Child& server, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const int devNull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = server.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"}, CopyEnv(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(devNull);
    std::string number;
    char c;
    while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

// An Xlib connection to the test's display. A window that went away between two questions
// reads as empty, instead of Xlib's default ending the process on the error.
class Connection {
public:
    explicit Connection(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Connection() {
        if (m_display) XCloseDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* Get() const { return m_display; }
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

    bool WindowManagerRunning() const {
        return !Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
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

private:
    Display* m_display;
};

// Starts openbox on the display (with the configuration file when given) and waits until it
// manages the screen; false when it did not come up.
inline bool StartOpenbox(Child& manager, const std::string& display, const std::string& home,
                         const std::string& configFile = "") {
    std::vector<std::string> env;
    for (const std::string& entry : CopyEnv())
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
            entry.rfind("XDG_", 0) != 0)
            env.push_back(entry);
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    std::vector<std::string> argv = {"openbox"};
    if (!configFile.empty()) argv.insert(argv.end(), {"--config-file", configFile});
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
    // Generous: a loaded machine may take its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!x.WindowManagerRunning()) {
        if (std::chrono::steady_clock::now() > deadline || !manager.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace xvfb
