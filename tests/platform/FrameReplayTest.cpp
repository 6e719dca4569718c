// A frame that repeats the last one is not drawn again; every change to what a frame draws or
// from what must still show.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "support/WindowlessDevice.h"

namespace {

using Vertex = graphics_test::ScreenVertex;
constexpr DWORD kFVF = graphics_test::kScreenVertexFVF;
constexpr int kSize = 16;
constexpr int kTexture = 4;

class FrameReplayTest : public graphics_test::WindowlessDeviceTest {
protected:
    FrameReplayTest() : WindowlessDeviceTest(kSize) {}
    void SetUp() override {
        WindowlessDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_back), D3D_OK);
        m_texture = MakeTexture(0x80FF0000u, D3DPOOL_MANAGED);
        m_other = MakeTexture(0x800000FFu, D3DPOOL_MANAGED);
        m_source = MakeTexture(0x80FF0000u, D3DPOOL_SYSTEMMEM);
        ASSERT_EQ(m_device->CreateTexture(kTexture, kTexture, 1, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &m_filled, nullptr),
                  D3D_OK);
        ASSERT_EQ(m_device->UpdateTexture(m_source, m_filled), D3D_OK);
        m_drawn = m_texture;
        ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &m_target, nullptr),
                  D3D_OK);
        m_device->SetFVF(kFVF);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    }
    void TearDown() override {
        for (IUnknown* object :
             std::vector<IUnknown*>{m_target, m_filled, m_source, m_other, m_texture, m_back}) {
            if (object) object->Release();
        }
        WindowlessDeviceTest::TearDown();
    }

    IDirect3DTexture9* MakeTexture(D3DCOLOR colour, D3DPOOL pool) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(kTexture, kTexture, 1, 0, D3DFMT_A8R8G8B8, pool, &texture,
                                          nullptr),
                  D3D_OK);
        Paint(texture, colour);
        return texture;
    }
    static void Paint(IDirect3DTexture9* texture, D3DCOLOR colour) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < kTexture; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < kTexture; ++x) row[x] = colour;
        }
        texture->UnlockRect(0);
    }

    void Quad(IDirect3DTexture9* texture, float x0, float y0, float x1, float y1,
              D3DCOLOR diffuse = 0xFFFFFFFFu) {
        m_device->SetTexture(0, texture);
        Vertex q[4] = {{x0, y0, 1, 1, diffuse, 0, 0},
                       {x1, y0, 1, 1, diffuse, 1, 0},
                       {x0, y1, 1, 1, diffuse, 0, 1},
                       {x1, y1, 1, 1, diffuse, 1, 1}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
    }

    // The usual frame: a cleared target and a half-transparent quad at the left.
    void DrawFrame() {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 0, 0);
        Quad(m_drawn, -0.5f, -0.5f, 7.5f, 7.5f);
    }

    std::vector<uint32_t> Present() {
        EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(m_device->GetPresentedFrame(&pixels, &width, &height));
        return pixels;
    }

    // What the frame gives drawn on its own, on a device that never saw another frame.
    std::vector<uint32_t> Expected(const std::function<void()>& frame) {
        IDirect3DDevice9* device = m_device;
        IDirect3DDevice9* fresh = nullptr;
        EXPECT_EQ(graphics_test::CreateWindowlessDevice(
                      m_d3d, kSize, kSize,
                      D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &fresh),
                  D3D_OK);
        fresh->SetFVF(kFVF);
        for (D3DRENDERSTATETYPE state :
             {D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND}) {
            DWORD value = 0;
            device->GetRenderState(state, &value);
            fresh->SetRenderState(state, value);
        }
        fresh->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device = fresh;
        frame();
        std::vector<uint32_t> pixels = Present();
        m_device = device;
        fresh->Release();
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * kSize + x];
    }

    IDirect3DSurface9* m_back = nullptr;
    IDirect3DTexture9* m_texture = nullptr;
    IDirect3DTexture9* m_other = nullptr;
    IDirect3DTexture9* m_source = nullptr;  // in system memory, for m_filled
    IDirect3DTexture9* m_filled = nullptr;  // in video memory: only the device writes it
    IDirect3DTexture9* m_drawn = nullptr;   // the texture DrawFrame draws
    IDirect3DTexture9* m_target = nullptr;  // a render-target texture
};

}  // namespace

// The same calls with the same pixels: the second frame leaves the back buffer as it is.
TEST_F(FrameReplayTest, ARepeatedFrameIsNotDrawnAgain) {
    DrawFrame();
    const std::vector<uint32_t> first = Present();
    const uint64_t drawn = m_back->Version();
    for (int frame = 0; frame < 3; ++frame) {
        DrawFrame();
        EXPECT_EQ(Present(), first) << frame;
        EXPECT_EQ(m_back->Version(), drawn) << "frame " << frame << " was drawn again";
    }
}

// Between two frames of the same calls something changes; the second frame must show it.
TEST_F(FrameReplayTest, EveryChangeShowsThoughTheCallsRepeat) {
    struct Case {
        const char* name;
        bool filled;  // the frame draws m_filled instead of m_texture
        std::function<void()> change;
    };
    const Case cases[] = {
        {"texture locked and written", false, [this] { Paint(m_texture, 0xFFFFFF00u); }},
        {"texture written through its device context", false,
         [this] {
             IDirect3DSurface9* level = nullptr;
             m_texture->GetSurfaceLevel(0, &level);
             HDC dc = nullptr;
             ASSERT_EQ(level->GetDC(&dc), D3D_OK);
             auto* pixels = reinterpret_cast<uint32_t*>(dc->bits);
             for (int i = 0; i < kTexture * kTexture; ++i) pixels[i] = 0xFF00FFFFu;
             level->ReleaseDC(dc);
             level->Release();
         }},
        {"texture filled by the device", true,
         [this] {
             Paint(m_source, 0xFF123456u);
             ASSERT_EQ(m_device->UpdateTexture(m_source, m_filled), D3D_OK);
         }},
        {"another texture of the same size", false, [this] { m_drawn = m_other; }},
        {"a render state", false,
         [this] { m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_drawn = c.filled ? m_filled : m_texture;
        DrawFrame();
        const std::vector<uint32_t> before = Present();
        DrawFrame();
        Present();
        c.change();
        DrawFrame();
        const std::vector<uint32_t> after = Present();
        EXPECT_NE(after, before);
        EXPECT_EQ(after, Expected([this] { DrawFrame(); }));
        // Back to the first state for the next case.
        Paint(m_texture, 0x80FF0000u);
        Paint(m_source, 0x80FF0000u);
        m_device->UpdateTexture(m_source, m_filled);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
}

// A frame drawn over the last one without clearing it builds on its pixels: each repeat of the
// calls gives another picture.
TEST_F(FrameReplayTest, AFrameOverTheLastOnesPixelsIsDrawnEachTime) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
    std::vector<uint32_t> last = Present();
    for (int frame = 0; frame < 3; ++frame) {
        Quad(m_texture, -0.5f, -0.5f, 7.5f, 7.5f);
        std::vector<uint32_t> now = Present();
        EXPECT_NE(At(now, 2, 2), At(last, 2, 2)) << frame;
        last = now;
    }
    // A clear of part of the target keeps the rest.
    RECT part{0, 0, 4, 4};
    for (int frame = 0; frame < 2; ++frame) {
        m_device->Clear(1, &part, D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
        Quad(m_texture, -0.5f, -0.5f, 7.5f, 7.5f);
        std::vector<uint32_t> now = Present();
        EXPECT_NE(At(now, 5, 5), At(last, 5, 5)) << frame;
        last = now;
    }
}

// A surface read in the middle of a frame shows what the calls before the read drew, also when
// the frame repeats the last one (whose calls drew over it again afterwards).
TEST_F(FrameReplayTest, ASurfaceReadInTheMiddleOfAFrameShowsTheCallsBeforeIt) {
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(m_target->GetSurfaceLevel(0, &level), D3D_OK);
    for (int repeat = 0; repeat < 3; ++repeat) {
        m_device->SetRenderTarget(0, level);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 0, 0);
        HDC dc = nullptr;
        ASSERT_EQ(level->GetDC(&dc), D3D_OK);
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(dc->bits), 0xFF112233u) << repeat;
        level->ReleaseDC(dc);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 0, 0);
        m_device->SetRenderTarget(0, m_back);
        Present();
    }
    level->Release();
}

// A render-target texture drawn into by the frame and then onto the back buffer: when someone
// else wrote it since, the frame draws it again, so it holds the frame's pixels and not theirs.
TEST_F(FrameReplayTest, ATargetWrittenOutsideTheFrameIsDrawnAgain) {
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(m_target->GetSurfaceLevel(0, &level), D3D_OK);
    auto frame = [&] {
        m_device->SetRenderTarget(0, level);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 0, 0);
        m_device->SetRenderTarget(0, m_back);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        Quad(m_target, -0.5f, -0.5f, 15.5f, 15.5f);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    };
    frame();
    const std::vector<uint32_t> first = Present();
    frame();
    Present();
    HDC dc = nullptr;
    ASSERT_EQ(level->GetDC(&dc), D3D_OK);
    std::memset(dc->bits, 0xFF, static_cast<size_t>(dc->pitch) * kSize);
    level->ReleaseDC(dc);
    frame();
    EXPECT_EQ(Present(), first);
    ASSERT_EQ(level->GetDC(&dc), D3D_OK);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(dc->bits), 0xFF204060u);
    level->ReleaseDC(dc);
    level->Release();
}
