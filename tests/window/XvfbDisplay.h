// What the real-window tests share: polls with a time-out, child processes that die with the
// test, an Xvfb display of their own and xwd screenshots of it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBoxDialog.h"
#include "platform/Process.h"

extern char** environ;

namespace xvfb {

// Polls `condition` until it holds, for `limit` at most (generous: a loaded machine may take its
// time); its last answer.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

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
        m_status.reset();
        return posix_spawnp(&m_pid, args[0], actions, nullptr, args.data(), envp.data()) == 0;
    }
    // A child that is this process's own copy (fork); it must end with _exit.
    void Adopt(pid_t pid) { m_pid = pid; }

    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = status;
            return false;
        }
        return true;
    }
    // The wait status once the child last started has ended (Running() gave false), else nullopt.
    std::optional<int> WaitStatus() const { return m_status; }
    // "status N", "signal N" or "still running".
    std::string Ending() const {
        if (!m_status) return "still running";
        if (WIFSIGNALED(*m_status)) return "signal " + std::to_string(WTERMSIG(*m_status));
        return "status " + std::to_string(WEXITSTATUS(*m_status));
    }

    // Polls `condition` while the child runs, for `limit` at most; its last answer.
    template <class Condition>
    bool WaitWhileRunning(Condition condition, std::chrono::seconds limit) {
        bool met = false;
        WaitFor(
            [&] {
                met = condition();
                return met || !Running();
            },
            limit);
        return met;
    }
    // Until the child has ended, for `limit` at most; the seconds it took.
    double WaitForEnd(std::chrono::seconds limit) {
        const auto start = std::chrono::steady_clock::now();
        WaitFor([&] { return !Running(); }, limit);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    bool Signal(int number) const { return m_pid > 0 && kill(m_pid, number) == 0; }

    // Stops the child and waits until it stands still; false when it has ended instead.
    bool Pause() {
        if (!Signal(SIGSTOP)) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WUNTRACED) != m_pid) return false;
        if (WIFSTOPPED(status)) return true;
        m_pid = -1;
        m_status = status;
        return false;
    }
    bool Resume() const { return Signal(SIGCONT); }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline uint32_t BigEndian32(const std::string& data, size_t offset) {
    return uint32_t(uint8_t(data[offset])) << 24 | uint32_t(uint8_t(data[offset + 1])) << 16 |
           uint32_t(uint8_t(data[offset + 2])) << 8 | uint32_t(uint8_t(data[offset + 3]));
}

// A 24-bit colour ZPixmap dump as xwd writes it (three or four bytes a pixel, lines padded to
// bytes_per_line); nullopt for anything else.
inline std::optional<Screenshot> ParseXwd(const std::string& data) {
    constexpr size_t kHeaderWords = 25;
    if (data.size() < kHeaderWords * 4) return std::nullopt;
    auto field = [&](int index) { return BigEndian32(data, size_t(index) * 4); };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
    const uint32_t colourCount = field(19);
    constexpr uint32_t kZPixmap = 2;
    if (format != kZPixmap || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF || width == 0 || height == 0 || width > 8192 ||
        height > 8192)
        return std::nullopt;
    const size_t start = size_t(headerSize) + size_t(colourCount) * 12;
    const uint32_t bytesPerPixel = bitsPerPixel / 8;
    if (bytesPerLine < width * bytesPerPixel || start + size_t(bytesPerLine) * height > data.size())
        return std::nullopt;
    Screenshot shot;
    shot.width = int(width);
    shot.height = int(height);
    shot.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(
                data.data() + start + size_t(y) * bytesPerLine + x * bytesPerPixel);
            const uint8_t* last = p + bytesPerPixel - 1;
            const uint32_t value =
                byteOrder == 0
                    ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                    : uint32_t(last[0]) | uint32_t(last[-1]) << 8 | uint32_t(last[-2]) << 16;
            shot.pixels[size_t(y) * width + x] = value;
        }
    }
    return shot;
}

// A message box's own picture, unchanged, with its top-left corner at `at`.
inline bool ShowsPicture(const Screenshot& shot, POINT at, const platform::MessageBoxDialog& box) {
    if (at.x < 0 || at.y < 0 || at.x + box.GetWidth() > shot.width ||
        at.y + box.GetHeight() > shot.height)
        return false;
    for (int y = 0; y < box.GetHeight(); ++y)
        for (int x = 0; x < box.GetWidth(); ++x)
            if (shot.At(at.x + x, at.y + y) !=
                (box.GetPixels()[size_t(y) * size_t(box.GetWidth()) + size_t(x)] & 0xFFFFFF))
                return false;
    return true;
}

inline bool Near(uint32_t colour, uint32_t expected, int tolerance = 24) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int(colour >> shift & 0xFF), b = int(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

inline std::vector<std::string> CopyEnv() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    return env;
}

// Starts Xvfb with a screen of the given size; Xvfb picks a free display number, given back as
// ":N" (empty when it did not start).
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

// An X server of the test's own; Xvfb picks a free display number.
class Display {
public:
    // Needs Xvfb and xwd (packages xvfb and x11-apps).
    static bool Available() {
        return platform::FindProgram("Xvfb") && platform::FindProgram("xwd");
    }

    void Start(int width, int height) {
        m_name = StartXvfb(m_server, width, height);
        ASSERT_FALSE(m_name.empty()) << "Xvfb did not start";
    }

    void Stop() { m_server.Stop(); }

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }

    std::optional<Screenshot> TakeScreenshot() const {
        std::string output;
        const int status = platform::RunProgram({"xwd", "-root", "-silent", "-display", m_name},
                                                &output, 16u << 20);
        if (status != 0) return std::nullopt;
        return ParseXwd(output);
    }

private:
    Child m_server;
    std::string m_name;
};

}  // namespace xvfb
