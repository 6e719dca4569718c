// What the real-window tests share: polls with a time-out, child processes that die with the
// test (ChildProcess.h), an Xvfb display of their own and xwd screenshots of it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/MessageBoxDialog.h"
#include "platform/Process.h"

namespace xvfb {

using proc::Child;
using proc::CopyEnv;
using proc::KillChildrenRunning;
using proc::ReadByte;
using proc::ReadByteBefore;
using proc::RunForOutput;
using proc::WaitFor;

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

// How long Xvfb may take to tell its display number, and a screenshot to be taken: generous, a
// loaded machine may take its time.
constexpr auto kServerLimit = std::chrono::seconds(60);

// Starts Xvfb with a screen of the given size; Xvfb picks a free display number, given back as
// ":N" (empty when it did not start or did not tell its number within kServerLimit). Without
// -noreset the server resets whenever its last client leaves and refuses whoever connects then:
// a test's game, box or screenshot would now and then find no display.
inline std::string StartXvfb(Child& server, int width, int height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = server.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
        CopyEnv(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(devNull);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kServerLimit;
    bool told = false;
    while (started && !told) {
        const std::optional<char> c = ReadByteBefore(fds[0], deadline);
        if (!c) break;
        told = *c == '\n';
        if (!told) number += *c;
    }
    close(fds[0]);
    if (!told || number.empty()) {
        server.Stop();
        return "";
    }
    return ":" + number;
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
        ASSERT_FALSE(m_name.empty()) << "Xvfb did not start: it ended, or did not tell its display "
                                        "number within "
                                     << kServerLimit.count() << " s";
    }

    void Stop() { m_server.Stop(); }
    // The server stops answering, as one on a machine that hangs does, and goes on again.
    bool Pause() { return m_server.Pause(); }
    bool Resume() const { return m_server.Resume(); }

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }

    // nullopt when xwd failed or took longer than kServerLimit.
    std::optional<Screenshot> TakeScreenshot() const {
        const std::optional<std::string> output =
            RunForOutput({"xwd", "-root", "-silent", "-display", m_name}, kServerLimit);
        if (!output) return std::nullopt;
        return ParseXwd(*output);
    }

private:
    Child m_server;
    std::string m_name;
};

}  // namespace xvfb
