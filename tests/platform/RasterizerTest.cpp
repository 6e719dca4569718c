// The software device's rasterizer rules: pixel centres, the top-left fill rule, the exact
// per-pixel formulas, and the span blitter giving the same pixels as the triangle path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/Rasterizer.h"
#include "support/WindowlessDevice.h"

namespace {

using Vertex = graphics_test::ScreenVertex;
// Vertex format matching Vertex; SetUp sets it for every test, and the stage-setup test swaps in
// one that carries a specular colour.
constexpr DWORD kFVF = graphics_test::kScreenVertexFVF;

// Each test gets a kSize-square windowless device with culling off and flat shading, and can draw
// on the fast path or the general path through SetFastPathEnabled.
class RasterizerTest : public graphics_test::WindowlessDeviceTest {
protected:
    // The size given here is the back buffer's, which Pixels and every y * kSize + x index depend
    // on.
    RasterizerTest() : WindowlessDeviceTest(kSize) {}
    void SetUp() override {
        WindowlessDeviceTest::SetUp();
        // When the base SetUp failed fatally there is no usable device, so the states below must
        // not be set.
        if (HasFatalFailure()) return;
        m_device->SetFVF(kFVF);
        // With no culling, a mirrored quad, whose winding is reversed, still draws;
        // CullingFollowsWinding turns culling back on.
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    }
    // Counts coverage: every covered pixel gets 1 added to its blue channel.
    void UseCoverageCounting() {
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // Source times one plus destination times one adds the vertex colour to the target: with
        // Quad's default 0xFF000001 over a 0xFF000000 fill, a pixel drawn once reads blue 1 and
        // one drawn twice reads 2.
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }

    // The blends the span kernels cover: 0 off, 1 normal, 2 add, 3 subtract, 4 reverse
    // subtract, all from the source alpha.
    void UseSpanBlend(int mode) {
        // Blending is on for modes 1 to 4, and the source factor is always the source alpha.
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, mode != 0);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        // Only mode 1 scales the destination by one minus source alpha; modes 2 to 4 keep the
        // destination whole, so mode 3 gives source times alpha minus destination and mode 4 gives
        // destination minus source times alpha.
        m_device->SetRenderState(D3DRS_DESTBLEND, mode == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
        m_device->SetRenderState(
            D3DRS_BLENDOP, mode <= 2 ? D3DBLENDOP_ADD
                                     : (mode == 3 ? D3DBLENDOP_SUBTRACT : D3DBLENDOP_REVSUBTRACT));
    }

    // Clears only the colour target; the depth and stencil values passed are ignored for this
    // flag.
    void Fill(D3DCOLOR color) { m_device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0, 0); }

    // The render target's pixels (the back buffer unless a test set another).
    std::vector<uint32_t> Pixels() {
        IDirect3DSurface9* back = nullptr;
        m_device->GetRenderTarget(0, &back);
        IDirect3DSurface9* copy = nullptr;
        // A system-memory copy in the target's own format, because the render target itself is
        // read back through GetRenderTargetData.
        m_device->CreateOffscreenPlainSurface(kSize, kSize, back->Format(), D3DPOOL_SYSTEMMEM,
                                              &copy, nullptr);
        EXPECT_EQ(m_device->GetRenderTargetData(back, copy), D3D_OK);
        std::vector<uint32_t> out(kSize * kSize);
        D3DLOCKED_RECT locked;
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        // Row by row because locked.Pitch may be wider than kSize * 4 bytes; each row copies 4
        // bytes per pixel.
        for (int y = 0; y < kSize; ++y) {
            std::memcpy(&out[static_cast<size_t>(y) * kSize],
                        static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kSize * 4);
        }
        copy->UnlockRect();
        // Releases the copy and the reference GetRenderTarget handed out.
        copy->Release();
        back->Release();
        return out;
    }

    // Four vertices in strip order (top-left, top-right, bottom-left, bottom-right) make two
    // triangles. The default colour is opaque with a blue of 1 for coverage counting, and the
    // default coordinates map the whole texture once. With x1 < x0 or y1 < y0 the quad is mirrored
    // and its winding flips. A failed ASSERT here returns only from Quad.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR color = 0xFF000001u, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        Vertex q[4] = {{x0, y0, 1, 1, color, u0, v0},
                       {x1, y0, 1, 1, color, u1, v0},
                       {x0, y1, 1, 1, color, u0, v1},
                       {x1, y1, 1, 1, color, u1, v1}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
    }

    // Width and height of the back buffer in pixels.
    static constexpr int kSize = 32;
};

TEST_F(RasterizerTest, QuadsCoverThePixelCentresInsideThem) {
    // Pixel x has its centre at x here: for the case 0.1 to 4.1, centres 1 to 4 lie inside and 0
    // lies left of the edge, giving left 1 and right 5.
    struct Case {
        float x0, y0, x1, y1;
        int left, top, right, bottom;  // covered pixels, right and bottom exclusive
    } cases[] = {
        {-0.5f, -0.5f, 3.5f, 1.5f, 0, 0, 4, 2},    // the usual -0.5 offset: whole pixels
        {0.0f, 0.0f, 4.0f, 2.0f, 0, 0, 4, 2},      // centres on left and top edges are in
        {0.1f, 0.1f, 4.1f, 2.1f, 1, 1, 5, 3},      // ... and on right and bottom edges out
        {2.5f, 2.5f, 2.9f, 9.0f, 0, 0, 0, 0},      // no centre inside
        {6.5f, 4.5f, 3.5f, 6.5f, 4, 5, 7, 7},      // mirrored: the same pixels
        {-5.0f, -5.0f, 40.0f, 1.0f, 0, 0, 32, 1},  // clipped to the target
    };
    UseCoverageCounting();
    // Each case must cover exactly the same listed pixels with the fast path on and with it off.
    for (bool fast : {true, false}) {
        m_device->SetFastPathEnabled(fast);
        for (const Case& c : cases) {
            // The black fill is restored before every case, so counts never carry over from the
            // previous quad.
            Fill(0xFF000000u);
            Quad(c.x0, c.y0, c.x1, c.y1);
            std::vector<uint32_t> p = Pixels();
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    // Only the blue byte holds the count, and the first wrong pixel stops the
                    // test.
                    ASSERT_EQ(p[static_cast<size_t>(y) * kSize + x] & 0xFF, inside ? 1u : 0u)
                        << "quad " << c.x0 << "," << c.y0 << " pixel " << x << "," << y
                        << (fast ? " fast" : " general");
                }
            }
        }
    }
}

TEST_F(RasterizerTest, TrianglesSharingEdgesCoverEachPixelOnce) {
    // A fan of triangles around a centre off the pixel grid, plus a strip, with edges that
    // pass exactly through pixel centres: every pixel inside is drawn exactly once.
    UseCoverageCounting();
    Fill(0xFF000000u);
    const float cx = 15.0f, cy = 16.0f;  // on a pixel centre
    const float ring[][2] = {{2, 2},   {16, 1.5f},   {30, 2}, {30.25f, 16},
                             {30, 30}, {16, 30.75f}, {2, 30}, {1.5f, 16}};
    std::vector<Vertex> fan;
    fan.push_back({cx, cy, 1, 1, 0xFF000001u, 0, 0});
    // Running i to 8 with i % 8 repeats the first ring point to close the fan: one centre plus
    // nine ring points give the eight triangles drawn.
    for (int i = 0; i <= 8; ++i) {
        fan.push_back({ring[i % 8][0], ring[i % 8][1], 1, 1, 0xFF000001u, 0, 0});
    }
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 8, fan.data(), sizeof(Vertex)), D3D_OK);
    std::vector<uint32_t> p = Pixels();
    int covered = 0;
    for (uint32_t v : p) {
        // A blue above 1 means two triangles that share an edge both drew that pixel.
        ASSERT_LE(v & 0xFF, 1u);
        covered += static_cast<int>(v & 0xFF);
    }
    // A floor on the total, so a fan that draws nothing, or far too little, cannot pass the
    // once-only check.
    EXPECT_GT(covered, 700);
    // The pixel centre at the fan's middle is shared by all eight triangles and drawn once.
    EXPECT_EQ(p[16 * kSize + 15] & 0xFF, 1u);
}

TEST_F(RasterizerTest, CullingFollowsWinding) {
    UseCoverageCounting();
    // Counter-clockwise triangles are dropped from here on.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Fill(0xFF000000u);
    Quad(0, 0, 8, 8);    // clockwise on the screen: drawn
    Quad(18, 0, 10, 8);  // mirrored: counter-clockwise, culled
    std::vector<uint32_t> p = Pixels();
    // Pixel (4,4) lies in the drawn quad and (14,4) lies in the mirrored one spanning 10 to 18.
    EXPECT_EQ(p[4 * kSize + 4] & 0xFF, 1u);
    EXPECT_EQ(p[4 * kSize + 14] & 0xFF, 0u);
}

TEST(RasterizerFormulaTest, ChannelFormulasRoundToNearest) {
    using d3d9::Div255;
    EXPECT_EQ(Div255(255 * 255), 255u);
    EXPECT_EQ(Div255(128 * 255), 128u);
    EXPECT_EQ(Div255(128 * 128), 64u);  // 64.25
    EXPECT_EQ(Div255(127), 0u);         // 0.498
    EXPECT_EQ(Div255(128), 1u);         // 0.502
    // Inputs above 255 * 255 are not clamped: 130050 / 255 is exactly 510.
    EXPECT_EQ(Div255(2 * 255 * 255), 510u);
}

// Draws the same random axis-aligned quads with the span blitter on and off: every pixel
// must match, whatever the blend, the tint, the scale, mirroring or addressing.
TEST_F(RasterizerTest, SpanBlitterMatchesTrianglePath) {
    IDirect3DTexture9* texture = nullptr;
    // Odd sizes, 13 by 11, so clamping and wrapping meet texture edges that are not a power of
    // two.
    ASSERT_EQ(
        m_device->CreateTexture(13, 11, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A fixed seed makes each failing round repeat on every run.
    std::mt19937 random(7);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            uint32_t v = random();
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &v, 4);
        }
    }
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);

    std::uniform_real_distribution<float> position(-6.0f, 38.0f);
    std::uniform_real_distribution<float> coordinate(-1.5f, 2.5f);
    // Each round's bits of r choose the state: bit 0 the tint, bit 1 blending, bit 2 the
    // destination factor, r >> 3 the blend operation, r >> 5 the alpha test, bit 6 the addressing
    // and bit 7 snapping.
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    for (int round = 0; round < 300; ++round) {
        int r = pick(random);
        bool tinted = r & 1;
        // Tinted, the colour mixes diffuse and texture by the texture factor's alpha; untinted, it
        // is the texture alone.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP,
                                       tinted ? D3DTOP_BLENDFACTORALPHA : D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, tinted ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        // Alpha is always texture alpha times diffuse alpha, so the random vertex colour's alpha
        // reaches the blend.
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(random()));
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, (r >> 1) & 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND,
                                 (r >> 2) & 1 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        // Picks blend operations 1 to 3: add, subtract, and reverse subtract.
        m_device->SetRenderState(D3DRS_BLENDOP, 1 + (r >> 3) % 3);
        // The alpha test is on in about one round in five, passing only alpha above 100.
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, (r >> 5) % 5 == 0);
        m_device->SetRenderState(D3DRS_ALPHAREF, 100);
        m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        DWORD address = (r >> 6) & 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        // Snapped positions as the engine makes them, or anywhere.
        bool snapped = (r >> 7) & 1;
        // Snapped values sit on pixel edges: 12.7 becomes 11.5 and -3.7 becomes -3.5.
        auto pos = [&] { return snapped ? std::trunc(position(random)) - 0.5f : position(random); };
        // The corners may come in either order and may reach past the 32-pixel target, so
        // mirroring and clipping are covered too.
        float x0 = pos(), y0 = pos(), x1 = pos(), y1 = pos();
        float u0 = coordinate(random), v0 = coordinate(random), u1 = coordinate(random),
              v1 = coordinate(random);
        D3DCOLOR color = static_cast<D3DCOLOR>(random());
        std::vector<uint32_t> frames[2];
        // The same state and quad with the fast path off, then on; the fill makes both frames
        // start from the same pixels.
        for (int fast = 0; fast < 2; ++fast) {
            m_device->SetFastPathEnabled(fast == 1);
            Fill(0xFF405060u);
            Quad(x0, y0, x1, y1, color, u0, v0, u1, v1);
            frames[fast] = Pixels();
        }
        // Every byte of every pixel must match, alpha included.
        for (size_t i = 0; i < frames[0].size(); ++i) {
            ASSERT_EQ(frames[0][i], frames[1][i])
                << "round " << round << " pixel " << i % kSize << "," << i / kSize;
        }
    }
    // The texture is unbound before it is released.
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(RasterizerTest, PointSamplingOfAnUnscaledQuadCopiesTexels) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int i = 0; i < 64; ++i) {
        // A value that differs for each of the 64 texels, so any texel landing on the wrong pixel
        // shows up.
        uint32_t v = static_cast<uint32_t>(i * 0x030507);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 8) * locked.Pitch + (i % 8) * 4, &v,
                    4);
    }
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (bool fast : {true, false}) {
        m_device->SetFastPathEnabled(fast);
        Fill(0xFF000000u);
        // Covers columns 4 to 11 and rows 5 to 12, one pixel per texel, which is where the check
        // below reads texel i.
        Quad(3.5f, 4.5f, 11.5f, 12.5f);
        std::vector<uint32_t> p = Pixels();
        for (int i = 0; i < 64; ++i) {
            // Only the colour bytes are compared, since the texture format stores no alpha.
            ASSERT_EQ(p[static_cast<size_t>(5 + i / 8) * kSize + 4 + i % 8] & 0xFFFFFF,
                      static_cast<uint32_t>(i * 0x030507) & 0xFFFFFF)
                << i << (fast ? " fast" : " general");
        }
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The span kernels (SSE2, AVX2 where the processor has it, and their scalar tails) give the
// per-pixel formulas, into the opaque back buffer and into a render target with alpha: an
// alpha test that always passes sends the same draw down the per-pixel path.
TEST_F(RasterizerTest, SpanKernelsMatchThePerPixelFormulas) {
    // A render target that has an alpha channel, beside the opaque back buffer.
    IDirect3DTexture9* translucent = nullptr;
    ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &translucent, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    // The back buffer is kept both as a target in the cases and to be restored at the end.
    m_device->GetRenderTarget(0, &back);
    struct Case {
        IDirect3DSurface9* target;
        D3DFORMAT format;
    };
    std::mt19937 random(11);
    // Each of three source texture formats is drawn once into the back buffer and once into the
    // translucent texture's level.
    for (const Case& c : {Case{back, D3DFMT_A8R8G8B8}, Case{back, D3DFMT_X8R8G8B8},
                          Case{back, D3DFMT_A4R4G4B4}, Case{&translucent->Level(), D3DFMT_A8R8G8B8},
                          Case{&translucent->Level(), D3DFMT_X8R8G8B8},
                          Case{&translucent->Level(), D3DFMT_A4R4G4B4}}) {
        const D3DFORMAT format = c.format;
        m_device->SetRenderTarget(0, c.target);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            m_device->CreateTexture(kSize, kSize, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A4R4G4B4 texels take 2 bytes, so only the first two bytes of v are copied for them.
        int bytes = format == D3DFMT_A4R4G4B4 ? 2 : 4;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Runs of transparent and of opaque texels among random ones.
                uint32_t v = static_cast<uint32_t>(random());
                if (y % 4 == 1) v &= 0x00FFFFFFu;
                if (y % 4 == 2) v |= 0xFF000000u;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, &v,
                            bytes);
            }
        }
        texture->UnlockRect(0);
        m_device->SetTexture(0, texture);
        // Odd rounds are tinted, (round / 2) % 5 steps through the five blend modes, and (round /
        // 10) % 2 makes the diffuse opaque; round 13, for example, is tinted, uses normal blending
        // and draws an opaque diffuse.
        for (int round = 0; round < 40; ++round) {
            bool tinted = round % 2;
            m_device->SetTextureStageState(0, D3DTSS_COLOROP,
                                           tinted ? D3DTOP_BLENDFACTORALPHA : D3DTOP_SELECTARG1);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1,
                                           tinted ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(random()));
            UseSpanBlend((round / 2) % 5);
            // The comparison passes every pixel, so turning the alpha test on changes the path
            // taken but not the result.
            m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
            D3DCOLOR color = (round / 10) % 2 ? 0xFF000000u | static_cast<D3DCOLOR>(random())
                                              : static_cast<D3DCOLOR>(random());
            // Unscaled (the span blitter) in whole rows and in rows of odd length, scaled, and
            // rotated (the triangle path).
            std::vector<uint32_t> frames[2];
            for (int reference = 0; reference < 2; ++reference) {
                // Pass 0 runs without the alpha test, so the span kernels may take the draw; pass
                // 1 turns it on, which forces the per-pixel path.
                m_device->SetRenderState(D3DRS_ALPHATESTENABLE, reference);
                // Any alpha in the target that has one.
                D3DCOLOR alpha =
                    c.target == back ? 0xFF000000u : 0x3F000000u * static_cast<D3DCOLOR>(round % 5);
                m_device->Clear(0, nullptr, D3DCLEAR_TARGET,
                                alpha | static_cast<D3DCOLOR>(round * 0x050301), 0, 0);
                // Rows 0 to 7 over the full width, then columns 3 to 26 in rows 8 to 15, then
                // columns 0 to 23 in rows 16 to 31.
                Quad(-0.5f, -0.5f, kSize - 0.5f, 7.5f, color);
                Quad(2.5f, 7.5f, kSize - 5.5f, 15.5f, color, 0.0f, 0.25f, 25.0f / kSize, 0.5f);
                Quad(-0.5f, 15.5f, 23.5f, kSize - 0.5f, color, 0.1f, 0.2f, 0.9f, 0.7f);
                Vertex rotated[4] = {{3, 1, 1, 1, color, 0, 0},
                                     {30, 6, 1, 1, color, 1, 0},
                                     {-2, 25, 1, 1, color, 0, 1},
                                     {25, 30, 1, 1, color, 1, 1}};
                // Linear filtering is used only for the rotated quad and reset to point right
                // after it, so both passes draw the axis-aligned quads point-sampled.
                m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
                ASSERT_EQ(
                    m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, rotated, sizeof(Vertex)),
                    D3D_OK);
                m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
                frames[reference] = Pixels();
            }
            for (size_t i = 0; i < frames[0].size(); ++i) {
                ASSERT_EQ(frames[0][i], frames[1][i])
                    << "target " << c.target->Format() << " format " << format << " round " << round
                    << " pixel " << i % kSize << "," << i / kSize;
            }
        }
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
    // The back buffer becomes the target again before both surface references are dropped.
    m_device->SetRenderTarget(0, back);
    back->Release();
    translucent->Release();
}

// Random single-texture stage setups of every stored texture format, through one or two
// stages and with or without specular, drawn as unscaled and scaled point-sampled quads:
// the span blitter's per-channel tables give the triangle path's pixels.
TEST_F(RasterizerTest, SpanBlitterMatchesTrianglePathForEveryStageSetup) {
    // Field order must follow the FVF set below: position, rhw, diffuse, specular, then one
    // coordinate pair.
    struct SpecularVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    std::mt19937 random(23);
    auto pick = [&](std::initializer_list<DWORD> values) {
        // Chooses one entry of the list by random() % size.
        return values.begin()[random() % values.size()];
    };
    const std::initializer_list<DWORD> ops = {D3DTOP_SELECTARG1,       D3DTOP_SELECTARG2,
                                              D3DTOP_MODULATE,         D3DTOP_ADD,
                                              D3DTOP_ADDSIGNED,        D3DTOP_BLENDDIFFUSEALPHA,
                                              D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDTEXTUREALPHA};
    const std::initializer_list<DWORD> args = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE,
                                               D3DTA_TFACTOR, D3DTA_SPECULAR};
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8}) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(21, 19, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Bytes per texel: 2 for A4R4G4B4, 1 for A8, 4 for the rest; only that many leading bytes
        // of v are copied.
        int bytes = format == D3DFMT_A4R4G4B4 ? 2 : (format == D3DFMT_A8 ? 1 : 4);
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 21; ++x) {
                // Glyph-like rows: transparent, opaque and random texels.
                uint32_t v = static_cast<uint32_t>(random());
                // Rows where y % 3 is 0 keep a random texel at every fifth column and zero
                // elsewhere; in rows where y % 3 is 1, odd columns are all ones.
                if (y % 3 == 0) v = x % 5 == 0 ? v : 0;
                if (y % 3 == 1 && x % 2) v = 0xFFFFFFFFu;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, &v,
                            bytes);
            }
        }
        texture->UnlockRect(0);
        // For this test only; the fixture's SetUp sets the plain format again for every other
        // test.
        m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        for (int round = 0; round < 200; ++round) {
            // The texture on stage 0, or on stage 1 after a stage working on the diffuse colour.
            DWORD stage = round % 3 == 2 ? 1 : 0;
            m_device->SetTexture(0, stage == 0 ? texture : nullptr);
            m_device->SetTexture(1, stage == 1 ? texture : nullptr);
            // One or two stages get random operations and arguments, and both read coordinate set
            // 0, the only one the vertices carry.
            for (DWORD s = 0; s <= stage; ++s) {
                m_device->SetTextureStageState(s, D3DTSS_COLOROP, pick(ops));
                m_device->SetTextureStageState(s, D3DTSS_COLORARG1, pick(args));
                m_device->SetTextureStageState(s, D3DTSS_COLORARG2, pick(args));
                m_device->SetTextureStageState(s, D3DTSS_ALPHAOP, pick(ops));
                m_device->SetTextureStageState(s, D3DTSS_ALPHAARG1, pick(args));
                m_device->SetTextureStageState(s, D3DTSS_ALPHAARG2, pick(args));
                m_device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
            }
            // Disabling the stage after the last one in use ends the pipeline there, so settings
            // left on stage 1 by an earlier round do not apply.
            m_device->SetTextureStageState(stage + 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            m_device->SetRenderState(D3DRS_SPECULARENABLE, round % 4 == 3);
            // Tints as text uses them (full and none) and any other.
            DWORD factor = pick({0x00u, 0xFFu, static_cast<DWORD>(random() & 0xFF)});
            // The chosen alpha goes in the top byte with a random colour below it.
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR,
                                     factor << 24 | (static_cast<DWORD>(random()) & 0xFFFFFF));
            UseSpanBlend(static_cast<int>(random() % 5));
            // Wrapping in every fifth round, set on both samplers so whichever stage holds the
            // texture uses it.
            DWORD address = round % 5 == 4 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
            m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
            m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
            m_device->SetSamplerState(1, D3DSAMP_ADDRESSU, address);
            m_device->SetSamplerState(1, D3DSAMP_ADDRESSV, address);
            // Diffuse alphas of 255 and 0 take shortcuts in the kernels.
            D3DCOLOR diffuse = static_cast<D3DCOLOR>(random());
            if (round % 7 == 0) diffuse |= 0xFF000000u;
            if (round % 7 == 1) diffuse &= 0x00FFFFFFu;
            D3DCOLOR specular = static_cast<D3DCOLOR>(random());
            // Unscaled at a random place (the glyph draw), then scaled or mirrored.
            float x0 = static_cast<float>(random() % 20) - 6.5f;
            float y0 = static_cast<float>(random() % 20) - 6.5f;
            float x1 = x0 + 21, y1 = y0 + 19;
            float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
            // Odd rounds give sides of 1 to 30 pixels and u0, u1 and v0 from -1 to 1 in steps of
            // 0.25, which can mirror or repeat the texture; v1 stays 1.
            if (round % 2) {
                x1 = x0 + static_cast<float>(random() % 30 + 1);
                y1 = y0 + static_cast<float>(random() % 30 + 1);
                u0 = static_cast<float>(random() % 9) / 4 - 1;
                u1 = static_cast<float>(random() % 9) / 4 - 1;
                v0 = static_cast<float>(random() % 9) / 4 - 1;
            }
            SpecularVertex q[4] = {{x0, y0, 1, 1, diffuse, specular, u0, v0},
                                   {x1, y0, 1, 1, diffuse, specular, u1, v0},
                                   {x0, y1, 1, 1, diffuse, specular, u0, v1},
                                   {x1, y1, 1, 1, diffuse, specular, u1, v1}};
            std::vector<uint32_t> frames[2];
            for (int fast = 0; fast < 2; ++fast) {
                m_device->SetFastPathEnabled(fast == 1);
                // The background changes every round, so blends over different destinations are
                // compared.
                Fill(0xFF000000u | static_cast<D3DCOLOR>(round * 0x0A0604));
                ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]),
                          D3D_OK);
                frames[fast] = Pixels();
            }
            for (size_t i = 0; i < frames[0].size(); ++i) {
                ASSERT_EQ(frames[0][i], frames[1][i]) << "format " << format << " round " << round
                                                      << " pixel " << i % kSize << "," << i / kSize;
            }
        }
        // Both stages are unbound before the texture of this format is released.
        m_device->SetTexture(0, nullptr);
        m_device->SetTexture(1, nullptr);
        texture->Release();
    }
}

}  // namespace
