/*
 * Draws text with fonts from D3DXCreateFontA on a 160×48 windowless device and reads the back
 * buffer to compare it with the platform::Font each one wraps. SetUp clears the buffer to opaque
 * black and begins a scene. MakeFont keeps every font so TearDown can release them before it ends
 * the scene and releases the device. Pixels copies the render target into memory, and InkOutside
 * looks for any coloured pixel outside a rectangle, so an empty rectangle asks whether anything
 * was drawn at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Text.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3dx/D3DXFont.h"
#include "support/WindowlessDevice.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 48;

// A windowless device with a small back buffer cleared to opaque black.
class D3DXFontTest : public ::testing::Test {
protected:
    // The Direct3D object is released right after the device is created and before the result is
    // checked, so a failed ASSERT leaves nothing held; m_device then stays null, which TearDown
    // checks.
    void SetUp() override {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        HRESULT hr = graphics_test::CreateWindowlessDevice(
            d3d, kWidth, kHeight, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &m_device);
        d3d->Release();
        ASSERT_EQ(hr, D3D_OK);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
        m_device->BeginScene();
    }
    void TearDown() override {
        // Fonts are released before the device they were made on.
        m_fonts.clear();
        if (!m_device) return;
        m_device->EndScene();
        m_device->Release();
    }

    ID3DXFont* MakeFont(int height, DWORD quality) {
        ID3DXFont* font = nullptr;
        // The A-suffixed calls take CP932 strings, so the face name and the test texts are
        // converted from UTF-8.
        EXPECT_EQ(D3DXCreateFontA(m_device, height, 0, FW_NORMAL, 1, 0, DEFAULT_CHARSET, 0, quality,
                                  0, platform::Utf8ToCp932("ＭＳ ゴシック").c_str(), &font),
                  D3D_OK);
        // The pointer is kept even when creation failed; a unique_ptr holding null calls no
        // deleter.
        m_fonts.emplace_back(font);
        return font;
    }

    // GetRenderTargetData copies the back buffer into a system-memory X8R8G8B8 surface that can be
    // locked. Each row is read at the surface's Pitch, which may be wider than kWidth × 4.
    std::vector<uint32_t> Pixels() {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8,
                                                        D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(back, copy), D3D_OK);
        std::vector<uint32_t> out(kWidth * kHeight);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
            std::copy(row, row + kWidth, out.begin() + y * kWidth);
        }
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return out;
    }

    IDirect3DDevice9* m_device = nullptr;
    std::vector<std::unique_ptr<ID3DXFont, D3DXFontRelease>> m_fonts;
};

// Masking off the alpha byte means only a coloured pixel counts as ink; right and bottom are
// exclusive.
bool InkOutside(const std::vector<uint32_t>& px, const RECT& r) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside && (px[y * kWidth + x] & 0xFFFFFF)) return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(D3DXFontTest, MeasuresAndDrawsTheGlyphRenderersBitmaps) {
    ID3DXFont* font = MakeFont(28, ANTIALIASED_QUALITY);
    ASSERT_NE(font, nullptr);
    const platform::Font& gdi = font->GetFont();
    EXPECT_EQ(gdi.GetTextMetrics().tmHeight, 28);  // a positive height is the cell height

    const std::string text = platform::Utf8ToCp932("あA");
    // The rectangle starts one pixel wide. DT_CALCRECT widens it to the sum of the two characters'
    // widths, keeps the bottom at the cell height, and returns that height.
    RECT rect{10, 8, 11, 8 + 28};
    EXPECT_EQ(
        font->DrawTextA(nullptr, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE, 0xFFFFFFFF),
        28);
    EXPECT_EQ(rect.right - rect.left, gdi.GetCharWidth32(U'あ') + gdi.GetCharWidth32(U'A'));
    EXPECT_EQ(rect.bottom, 8 + 28);
    EXPECT_FALSE(InkOutside(Pixels(), RECT{0, 0, 0, 0}));  // measuring draws nothing

    // Drawing into the measured rectangle must keep all ink inside it.
    EXPECT_EQ(font->DrawTextA(nullptr, text.c_str(), -1, &rect, DT_SINGLELINE, 0xFFFFFFFF), 28);
    std::vector<uint32_t> px = Pixels();
    EXPECT_FALSE(InkOutside(px, rect));
    // White at full alpha over black shows the glyph's grey levels.
    GLYPHMETRICS gm{};
    uint32_t size = gdi.GetGlyphOutline(U'あ', GGO_GRAY4_BITMAP, &gm, 0, nullptr);
    std::vector<uint8_t> bits(size);
    gdi.GetGlyphOutline(U'あ', GGO_GRAY4_BITMAP, &gm, size, bits.data());
    // GGO_GRAY4_BITMAP rows are padded to 4 bytes and hold levels 0 to 16, which are scaled to 0
    // to 255 with rounding: level 8 gives (2040 + 8) / 16 = 128.
    const int pitch = (gm.gmBlackBoxX + 3) & ~3;
    const int left = rect.left + gm.gmptGlyphOrigin.x;
    // The glyph's top lies tmAscent below the rectangle's top, at the baseline, minus the height
    // of the glyph origin above the baseline.
    const int top = rect.top + gdi.GetTextMetrics().tmAscent - gm.gmptGlyphOrigin.y;
    for (int r = 0; r < static_cast<int>(gm.gmBlackBoxY); ++r) {
        for (int c = 0; c < static_cast<int>(gm.gmBlackBoxX); ++c) {
            int expected = (bits[r * pitch + c] * 255 + 8) / 16;
            int red = px[(top + r) * kWidth + left + c] >> 16 & 0xFF;
            ASSERT_NEAR(red, expected, 1) << r << "," << c;
        }
    }
}

TEST_F(D3DXFontTest, ColourClipAndQuality) {
    // A non-antialiased font leaves each pixel either full red or black, with no green or blue.
    // The 12-pixel clip keeps the ink inside it, and more than 20 red pixels show a glyph was
    // drawn.
    ID3DXFont* sharp = MakeFont(28, NONANTIALIASED_QUALITY);
    ASSERT_NE(sharp, nullptr);
    // Red text; clipped to a rectangle that cuts the glyph in half.
    RECT clip{4, 4, 16, 4 + 28};
    sharp->DrawTextA(nullptr, "\x8A\xBF", -1, &clip, DT_SINGLELINE, 0xFFFF0000);  // 漢
    std::vector<uint32_t> px = Pixels();
    EXPECT_FALSE(InkOutside(px, clip));
    int ink = 0;
    for (uint32_t p : px) {
        EXPECT_EQ(p & 0xFFFF, 0u);  // no green or blue
        uint32_t red = p >> 16 & 0xFF;
        EXPECT_TRUE(red == 0 || red == 255) << red;  // no antialiasing
        ink += red != 0;
    }
    EXPECT_GT(ink, 20);
    // Half alpha blends with the background; DT_NOCLIP draws beyond the rectangle.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
    RECT tiny{40, 4, 41, 5};
    // Alpha 0x80 blends blue over black to about half, 126 to 129, and DT_NOCLIP lets the glyph
    // spread past the 1×1 rectangle.
    sharp->DrawTextA(nullptr, "\x8A\xBF", -1, &tiny, DT_SINGLELINE | DT_NOCLIP, 0x800000FF);
    px = Pixels();
    EXPECT_TRUE(InkOutside(px, tiny));
    for (uint32_t p : px) {
        uint32_t blue = p & 0xFF;
        EXPECT_TRUE(blue == 0 || (blue >= 126 && blue <= 129)) << blue;
    }
}

TEST_F(D3DXFontTest, EmptyTextAndLostDevice) {
    ID3DXFont* font = MakeFont(20, ANTIALIASED_QUALITY);
    ASSERT_NE(font, nullptr);
    RECT rect{0, 0, 1, 20};
    // Empty text measures to height 0 and a count of 0 draws nothing, while a count of 2 measures
    // only "ab".
    EXPECT_EQ(font->DrawTextA(nullptr, "", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA(nullptr, "abc", 0, &rect, DT_SINGLELINE, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA(nullptr, "abc", 2, &rect, DT_CALCRECT, 0xFFFFFFFF), 20);
    EXPECT_EQ(rect.right, 20);  // two half-width characters of a 20-pixel cell's em
    // After the device is lost and reset, the font still draws: ink appears on the cleared buffer.
    EXPECT_EQ(font->OnLostDevice(), D3D_OK);
    EXPECT_EQ(font->OnResetDevice(), D3D_OK);
    RECT draw{0, 0, kWidth, 20};
    EXPECT_EQ(font->DrawTextA(nullptr, "abc", -1, &draw, DT_SINGLELINE, 0xFFFFFFFF), 20);
    EXPECT_TRUE(InkOutside(Pixels(), RECT{0, 0, 0, 0}));
    ID3DXFont* none = nullptr;
    // A null device or a null face name makes creation fail with D3DERR_INVALIDCALL.
    EXPECT_EQ(D3DXCreateFontA(nullptr, 20, 0, 400, 1, 0, 1, 0, 4, 0, "x", &none),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateFontA(m_device, 20, 0, 400, 1, 0, 1, 0, 4, 0, nullptr, &none),
              D3DERR_INVALIDCALL);
}
