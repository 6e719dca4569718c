/*
 * Supporting code for the graphics tests. It makes synthetic pictures and masks, writes them as KG
 * or PNG data into FPK archives in per-test temp folders, and wraps a CD3D9 created on one virtual
 * adapter. Pictures reach the device through the same KG-archive loading the game uses. Frames
 * come back from the render target or the presented buffer and are compared pixel by pixel, either
 * with each other or with golden PNG files.
 */
#include "D3D9TestDevice.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/image/PngIO.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"

namespace graphics_test {

std::vector<uint32_t> MakePicture(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // max(w - 1, 1) keeps a one-pixel-wide picture from dividing by zero. For w = 200,
            // alpha falls from 255 at x 0 to 0 at x 199 while red rises over the same range.
            uint32_t a = border ? 255u : static_cast<uint32_t>(255 - 255 * x / std::max(w - 1, 1));
            uint32_t r = static_cast<uint32_t>(255 * x / std::max(w - 1, 1));
            uint32_t g = static_cast<uint32_t>(255 * y / std::max(h - 1, 1));
            // Blue alternates between 200 and 40 in 4 x 4 cells, forming a checkerboard.
            uint32_t b = ((x / 4 + y / 4) % 2) ? 200u : 40u;
            p[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return p;
}

std::vector<uint32_t> MakeMask(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Colour is white everywhere; only alpha carries the ramp, 255 * x / (w - 1).
            p[static_cast<size_t>(y) * w + x] =
                static_cast<uint32_t>(255 * x / std::max(w - 1, 1)) << 24 | 0xFFFFFF;
        }
    }
    return p;
}

TempDir::TempDir() {
    // The process id separates concurrent test processes, and the counter separates folders within
    // one process, so each TempDir gets its own folder.
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("vx_graphics_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string WriteArchive(const TempDir& dir, const std::string& name,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    tools::FpkWriter writer;
    // Entries are added in the given order. A write failure is reported by EXPECT_TRUE, but the
    // path is still returned.
    for (const auto& [entry, bytes] : entries) {
        writer.Add(entry, std::span<const uint8_t>(bytes));
    }
    std::string path = (dir.Path() / name).string();
    EXPECT_TRUE(writer.WriteTo(path));
    return path;
}

std::vector<uint8_t> EncodeKgPicture(const std::vector<uint32_t>& argb, int w, int h) {
    std::vector<uint8_t> rgba;
    rgba.reserve(argb.size() * 4);
    // Reorders each 0xAARRGGBB pixel into the bytes R, G, B, A that EncodeKg takes, so 0xFFE0C020
    // becomes E0 C0 20 FF.
    for (uint32_t p : argb) {
        rgba.push_back(static_cast<uint8_t>(p >> 16));
        rgba.push_back(static_cast<uint8_t>(p >> 8));
        rgba.push_back(static_cast<uint8_t>(p));
        rgba.push_back(static_cast<uint8_t>(p >> 24));
    }
    return tools::EncodeKg(static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba);
}

std::vector<uint8_t> EncodePngPicture(const TempDir& dir, const std::vector<uint32_t>& argb, int w,
                                      int h) {
    // Every call writes the same picture.png in dir, replacing the previous one, and then returns
    // its bytes.
    std::string path = (dir.Path() / "picture.png").string();
    EXPECT_TRUE(WritePng(path, argb.data(), w, h, true));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TestDevice::TestDevice(int width, int height, D3D9AdapterDescription adapter, uint32_t scaleFlags,
                       bool managedPool, HWND window)
    : m_d3d(std::make_unique<CD3D9>()) {
    // The adapter list is set before enumeration, which must then find exactly this one adapter.
    SetD3D9TestAdapters({std::move(adapter)});
    m_d3d->SetWindow(window);
    m_d3d->SetMode(width, height, D3DFMT_X8R8G8B8);
    m_d3d->m_managedPool = managedPool;
    m_d3d->m_scaleFlags = scaleFlags;
    EXPECT_EQ(m_d3d->EnumerateAdapters(), 1);
    m_created = m_d3d->CreateDevice(0, true, 0);
    EXPECT_TRUE(m_created);
}

TestDevice::~TestDevice() {
    // The CD3D9 is destroyed before the adapter list is cleared, so its device goes while its
    // adapter is still registered.
    m_d3d.reset();
    SetD3D9TestAdapters({});
}

bool TestDevice::Recreate() {
    m_d3d->ReleaseDevice();
    m_created = m_d3d->CreateDevice(0, true, 0);
    return m_created;
}

std::unique_ptr<CDD9Texture> TestDevice::Texture(const std::vector<uint32_t>& argb, int w, int h) {
    // A counter gives every texture its own archive file, so earlier archives stay unchanged.
    std::string name = "pictures" + std::to_string(m_archives++) + ".fpk";
    std::string archive = WriteArchive(m_dir, name, {{"picture.kg", EncodeKgPicture(argb, w, h)}});
    auto texture = std::make_unique<CDD9Texture>();
    EXPECT_TRUE(texture->LoadKG(m_d3d.get(), "picture.kg", archive.c_str(), false));
    return texture;
}

Frame TestDevice::ReadTarget() {
    Frame frame;
    IDirect3DSurface9* target = nullptr;
    // With no render target the frame stays empty, with width 0, which ExpectGolden refuses.
    if (FAILED(device()->GetRenderTarget(0, &target))) {
        return frame;
    }
    CDD9Surface copy;
    // The target's pixels are copied into a separate surface and locked there. Each row is read at
    // lockPitch, which can be wider than width * 4 bytes.
    if (copy.Create(m_d3d.get(), target->Width(), target->Height(), D3DFMT_X8R8G8B8, true) &&
        SUCCEEDED(device()->GetRenderTargetData(target, copy.m_surface)) && copy.Lock(nullptr, 0)) {
        frame.width = copy.m_width;
        frame.height = copy.m_height;
        for (int y = 0; y < frame.height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(copy.m_lockBits) +
                                                  static_cast<ptrdiff_t>(y) * copy.m_lockPitch);
            frame.pixels.insert(frame.pixels.end(), row, row + frame.width);
        }
        copy.Unlock();
    }
    // The target is released on every path that obtained it, whether or not the copy succeeded.
    target->Release();
    return frame;
}

Frame TestDevice::PresentedFrame() {
    Frame frame;
    device()->GetPresentedFrame(&frame.pixels, &frame.width, &frame.height);
    return frame;
}

void DrawBackground(TestDevice& device) {
    // Opaque vertical bands cleared into the target: grey, dark blue, olive, white.
    static const D3DCOLOR kBands[] = {0xFF808080u, 0xFF101060u, 0xFF707020u, 0xFFFFFFFFu};
    IDirect3DSurface9* target = nullptr;
    ASSERT_TRUE(SUCCEEDED(device.device()->GetRenderTarget(0, &target)));
    int w = target->Width(), h = target->Height();
    target->Release();
    for (int i = 0; i < 4; ++i) {
        // Band edges fall at w * i / 4; for w 1280 they are 0, 320, 640, 960 and 1280, so the four
        // bands cover the width with no gap.
        RECT band = {w * i / 4, 0, w * (i + 1) / 4, h};
        device.device()->Clear(1, &band, D3DCLEAR_TARGET, kBands[i], 0.0f, 0);
    }
}

void ExpectSameFrame(const Frame& a, const Frame& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    size_t differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // Every differing pixel is counted, but the post-increment means only the first one
            // adds a failure message.
            if (a.At(x, y) != b.At(x, y) && differing++ == 0) {
                ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << std::hex
                              << a.At(x, y) << " != " << b.At(x, y);
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

void ExpectGolden(const std::string& name, const Frame& frame) {
    ExpectGolden(std::filesystem::path(VX_SOURCE_DIR) / "tests/engine/golden", name, frame);
}

void ExpectGolden(const std::filesystem::path& dir, const std::string& name, const Frame& frame) {
    ASSERT_GT(frame.width, 0) << name;
    std::string path = (dir / (name + ".png")).string();
    const char* update = std::getenv("VX_UPDATE_GOLDEN");
    // With VX_UPDATE_GOLDEN set to exactly "1", the frame is written as the golden file and
    // nothing is compared.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(WritePng(path, frame.pixels.data(), frame.width, frame.height, false)) << path;
        return;
    }
    Frame golden;
    // A missing or unreadable golden file stops the test with a hint on how to write it.
    ASSERT_TRUE(ReadPng(path, &golden.pixels, &golden.width, &golden.height))
        << "missing golden image " << path << " (VX_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(golden.width, frame.width) << name;
    ASSERT_EQ(golden.height, frame.height) << name;
    size_t differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // The golden files keep colour only.
            if ((golden.At(x, y) & 0xFFFFFFu) != (frame.At(x, y) & 0xFFFFFFu)) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    // On any difference, the frame is written to the temp folder as <name>.actual.png, and a
    // single failure reports the count and the first position.
    if (differing != 0) {
        std::string actual =
            (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
        WritePng(actual, frame.pixels.data(), frame.width, frame.height, false);
        ADD_FAILURE() << name << ": " << differing << " pixels differ, first at (" << firstX << ", "
                      << firstY << "); this frame was written to " << actual;
    }
}

}  // namespace graphics_test
