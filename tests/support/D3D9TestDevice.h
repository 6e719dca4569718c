// Shared by the graphics tests: a device on a virtual adapter, synthetic pictures, archives of
// them, and comparison of frames with golden PNG files.
//
// Golden files live in tests/engine/golden/. To regenerate them on purpose after a deliberate
// change of the drawing, run the engine tests with VX_UPDATE_GOLDEN=1 in the environment
// (`VX_UPDATE_GOLDEN=1 build/tests/test_engine`) and look at the images before committing them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CD3D9.h"
#include "engine/CDD9Surface.h"
#include "engine/CDD9Texture.h"
#include "platform/d3d9/IDirect3D9.h"

namespace graphics_test {

struct Frame {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Frame& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

// A picture of w x h pixels: a colour gradient whose alpha falls from opaque at the left to
// transparent at the right, with a solid opaque border of 2 pixels, so that orientation,
// mirroring and blending all show.
std::vector<uint32_t> MakePicture(int w, int h);

// A mask whose alpha rises from 0 at the left to 255 at the right.
std::vector<uint32_t> MakeMask(int w, int h);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes an FPK archive holding the given entries; returns its path.
std::string WriteArchive(const TempDir& dir, const std::string& name,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);
std::vector<uint8_t> EncodeKgPicture(const std::vector<uint32_t>& argb, int w, int h);
std::vector<uint8_t> EncodePngPicture(const TempDir& dir, const std::vector<uint32_t>& argb, int w,
                                      int h);

// A CD3D9 with a device on one virtual adapter.
class TestDevice {
public:
    // adapter: the adapter's description (MakeD3D9Adapter gives the normal one).
    TestDevice(int width, int height, D3D9AdapterDescription adapter, uint32_t scaleFlags = 0,
               bool managedPool = true, HWND window = nullptr);
    ~TestDevice();

    CD3D9& d3d() { return *m_d3d; }
    IDirect3DDevice9* device() { return m_d3d->m_device; }
    bool created() const { return m_created; }
    bool Recreate();

    // A texture holding the picture (through a KG archive, like the game's pictures).
    std::unique_ptr<CDD9Texture> Texture(const std::vector<uint32_t>& argb, int w, int h);
    // The current render target's pixels (in the scaled window: the back buffer after EndScene).
    Frame ReadTarget();
    // BeginScene, opaque background, body, EndScene, Present; returns the presented frame.
    template <typename F>
    Frame Render(F body);
    Frame PresentedFrame();

private:
    std::unique_ptr<CD3D9> m_d3d;
    TempDir m_dir;
    int m_archives = 0;
    bool m_created = false;
};

// A background of vertical colour bands drawn into the current target.
void DrawBackground(TestDevice& device);

// Expects two frames to be equal; reports the first pixel that differs.
void ExpectSameFrame(const Frame& a, const Frame& b);

// Compares a frame with tests/engine/golden/<name>.png (or writes it with VX_UPDATE_GOLDEN=1).
void ExpectGolden(const std::string& name, const Frame& frame);
// The same with the golden files of another folder.
void ExpectGolden(const std::filesystem::path& dir, const std::string& name, const Frame& frame);

template <typename F>
Frame TestDevice::Render(F body) {
    EXPECT_TRUE(m_d3d->BeginScene());
    DrawBackground(*this);
    body();
    EXPECT_TRUE(m_d3d->EndScene());
    EXPECT_TRUE(m_d3d->Present());
    return PresentedFrame();
}

}  // namespace graphics_test
