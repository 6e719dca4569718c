/*
 * Tests the two text renderers, the D3DX-backed CDD9Font and the glyph-texture CDD9Font2 that
 * converts to it, and the FontHolder that picks between them, all drawing into a 400×160 test
 * device. Each drawing goes through FontTest::Draw, which clears the target inside a scene and
 * reads it back, so frames can be compared with stored goldens or with each other. Widths returned
 * by DrawTextA and DrawTextW are checked with worked numbers for a 28-pixel face, where half-width
 * characters advance 13 and full-width ones 26. Later tests cover the glyph cache, outline
 * drawing, clamping of style values, style push and pop, device loss and restore, and the holder's
 * fallback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/CDD9Font.h"
#include "engine/CDD9Font2.h"
#include "engine/CDD9Texture.h"
#include "engine/Cp932Literal.h"
#include "engine/FontHolder.h"
#include "support/D3D9TestDevice.h"

using graphics_test::Frame;
using graphics_test::TestDevice;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 160;
// Byte order is 0x00BBGGRR, so red sits in the low byte; the font getters hand colours back with
// red in bits 16–23, so kRed reads back as 0xFFFF0000 from GetOutlineColor.
constexpr uint32_t kRed = 0x0000FF;  // GDI colours
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kBlue = 0xFF0000;

class FontTest : public ::testing::Test {
protected:
    // Each test builds its own device, so style, caches and render-target changes do not carry
    // over between tests.
    FontTest() : m_device(kWidth, kHeight, MakeD3D9Adapter(1920, 1080)) {}

    // Draws on an opaque black target and returns it.
    template <typename F>
    Frame Draw(F body) {
        // The target is read back before EndScene, while the scene is still open, so the frame
        // holds exactly what body drew after the clear.
        EXPECT_TRUE(m_device.d3d().BeginScene());
        m_device.d3d().Clear();
        body();
        Frame frame = m_device.ReadTarget();
        EXPECT_TRUE(m_device.d3d().EndScene());
        return frame;
    }

    // True when every pixel is black; only the low 24 colour bits are tested, so the alpha byte of
    // the opaque target does not count.
    static bool Blank(const Frame& f) {
        for (uint32_t p : f.pixels) {
            if (p & 0xFFFFFF) return false;
        }
        return true;
    }

    TestDevice m_device;
};

}  // namespace

// The golden lines: plain, edged in blue, and with a fixed pitch of 28.
static void DrawSampleLines(CDD9Font& font) {
    // Length -1 draws up to the terminator; the lines sit 38 pixels apart (y = 2, 40, 78), more
    // than the 28-pixel height plus the 3-pixel outline.
    font.DrawTextA("日本語のテキスト、Text!"_sj, -1, 4, 2);
    font.SetColor(kYellow);
    font.SetOutlineColor(kBlue);
    font.SetOutline(true, 3);
    font.DrawTextA("縁取り付き ｱｲｳ"_sj, -1, 4, 40);
    // Turning the outline off and restoring white keep the third line from taking the second
    // line's style.
    font.SetOutline(false, 1);
    font.SetColor(0xFFFFFF);
    font.SetFixedPitch(true, 28);  // the D3DX renderer ignores it
    font.DrawTextA("ABC固定ピッチ"_sj, -1, 4, 78);
}

// Two glyph-renderer faces share one frame: an antialiased face for the sample lines and a
// non-antialiased one drawn at alpha 160 on a fourth line at y = 118.
TEST_F(FontTest, GoldenGlyphRenderer) {
    ASSERT_TRUE(m_device.created());
    CDD9Font2 smooth, sharp;
    ASSERT_TRUE(smooth.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    ASSERT_TRUE(sharp.Create(&m_device.d3d(), "ＭＳ 明朝"_sj, 28, false));
    Frame frame = Draw([&] {
        DrawSampleLines(smooth);
        sharp.SetAlpha(160);
        sharp.DrawTextA("アンチエイリアスなし"_sj, -1, 4, 118);
    });
    graphics_test::ExpectGolden("font_glyphs", frame);
}

TEST_F(FontTest, GoldenD3DXRenderer) {
    ASSERT_TRUE(m_device.created());
    CDD9Font font;
    ASSERT_TRUE(font.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    Frame frame = Draw([&] { DrawSampleLines(font); });
    graphics_test::ExpectGolden("font_d3dx", frame);
}

TEST_F(FontTest, BothRenderersRasteriseAlike) {
    // The same single-colour text drawn by either renderer covers the same pixels.
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    // Antialiasing is off for both fonts, so the two frames can match pixel for pixel.
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    // 4 * 26 + 2 * 13 = 130: four full-width characters advancing 26 each and the two ASCII
    // letters advancing 13 each.
    Frame a =
        Draw([&] { EXPECT_EQ(d3dx.DrawTextA("漢字かなAb"_sj, -1, 10, 10), 4 * 26 + 2 * 13); });
    Frame b =
        Draw([&] { EXPECT_EQ(glyphs.DrawTextA("漢字かなAb"_sj, -1, 10, 10), 4 * 26 + 2 * 13); });
    graphics_test::ExpectSameFrame(a, b);
}

TEST_F(FontTest, GlyphCacheIsReused) {
    CDD9Font2 font;
    ASSERT_TRUE(font.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    // A freshly created font has no glyphs cached; they are made when first drawn.
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    Frame first = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    // The text has three distinct characters, so the repeats of あ and い reuse their entries
    // instead of adding new ones.
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    // The entry and its texture pointer are kept to prove the second draw hands back the same
    // objects rather than rebuilt ones.
    const CDD9Font2::_GLYPH* a = font.GetGlyph(u'あ');
    ASSERT_NE(a, nullptr);
    const CDD9Texture* texture = a->texture.get();
    Frame second = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    EXPECT_EQ(font.GetGlyph(u'あ'), a);
    EXPECT_EQ(a->texture.get(), texture);
    graphics_test::ExpectSameFrame(first, second);
    // At height 28 a full-width glyph gets a 26-pixel cell, as wide as its advance and as tall as
    // the font.
    EXPECT_EQ(a->cellWidth, 26);
    EXPECT_EQ(a->cellHeight, 28);
    EXPECT_EQ(a->advance, 26);

    // The cache goes with the device and is filled again on use.
    EXPECT_TRUE(font.OnResetDevice());
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    Frame third = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    graphics_test::ExpectSameFrame(first, third);
    // Release drops the font and its cache; later draws return 0 instead of drawing.
    font.Release();
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    EXPECT_EQ(font.DrawTextA("あ"_sj, -1, 0, 0), 0);  // no font: nothing to measure with
}

// Outlined text drawn the plain way: the glyph texture drawn once in the outline colour at each
// outline offset, then once in the text colour at the pen, character by character.
static int DrawOutlineCopies(CDD9Font2& font, const char16_t* text, int x, int y) {
    // The copy count follows the outline level; the cases below note four copies at level 1 and
    // eight at level 2.
    const int copies = OutlineOffsetCount(font.GetOutlineLevel());
    const uint32_t outline = font.GetOutlineColor(), color = font.GetColor();
    int total = 0;
    for (; *text; ++text) {
        const CDD9Font2::_GLYPH* glyph = font.GetGlyph(*text);
        CDD9Texture& texture = *glyph->texture;
        // The source covers the whole cell, one line height tall, so each copy is the full glyph
        // picture.
        const RECT source{0, 0, glyph->cellWidth, font.GetLineHeight()};
        // Alpha goes straight onto the texture and the tint is fixed at 255, so only the tint
        // colour changes between the outline and text passes.
        texture.m_alpha = font.GetAlpha();
        texture.SetTint(255);
        texture.SetTintColor(outline >> 16 & 0xFF, outline >> 8 & 0xFF, outline & 0xFF);
        // Outline copies go first so the text-colour pass at the pen lands on top of them.
        for (int k = 0; k < copies; ++k) {
            const int dx = x + kOutlineOffsets[k].dx, dy = y + kOutlineOffsets[k].dy;
            const RECT moved{dx, dy, dx + glyph->cellWidth, dy + font.GetLineHeight()};
            texture.Draw(&moved, &source, true);
        }
        texture.SetTintColor(color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF);
        const RECT dest{x, y, x + glyph->cellWidth, y + font.GetLineHeight()};
        texture.Draw(&dest, &source, true);
        // The pen moves by the advance, not the cell width; the summed advances are compared with
        // DrawTextW's return.
        x += glyph->advance;
        total += glyph->advance;
    }
    return total;
}

// Outlined text is drawn from each glyph's picture with its outline, made once: pixel for
// pixel what the outline copies drawn one by one give, whatever the glyph, the size, the
// colours, the alpha and the place (clipped at every edge), into the opaque back buffer and
// into a render target whose alpha the blending changes.
TEST_F(FontTest, OutlinedTextDrawsLikeItsCopies) {
    struct Case {
        int height;
        bool antialias;
        int level;
        uint32_t color, outline;  // GDI colours
        int alpha;
        int x, y;
    };
    const Case cases[] = {
        {28, true, 3, 0xFFFFFF, 0x380B0B, 255, 4, 40},  // the message text and its edge
        {28, true, 1, kYellow, 0x000000, 255, 10, 10},  // four copies
        {14, true, 2, kRed, 0x123456, 255, 0, 0},       // eight copies
        {56, true, 3, 0xFFFFFF, kBlue, 255, 30, 60},
        {11, true, 3, 0x80FF80, 0x202020, 255, 7, 3},  // ruby
        {20, false, 3, kYellow, kBlue, 255, 12, 30},   // without antialias
        {28, true, 3, 0xFFFFFF, kBlue, 128, 4, 40},    // fading text
        {28, true, 1, kRed, 0xFFFFFF, 1, 4, 40},
        {28, true, 3, 0xFFFFFF, kBlue, 0, 4, 40},
        {28, true, 3, kYellow, kBlue, 255, -9, -7},                     // left and top cut
        {28, true, 3, kYellow, kBlue, 255, kWidth - 60, kHeight - 12},  // right and bottom cut
        {56, true, 3, kYellow, kBlue, 200, -20, kHeight - 30},
    };
    // Full-width characters, an ideographic comma and ASCII letters with and without a descender
    // put cells of different widths side by side.
    const char16_t* text = u"縁取りAg、l";
    IDirect3DDevice9* device = m_device.device();
    // A render-target texture with an alpha channel: unlike the opaque back buffer its alpha is
    // changed by blending, so the comparison also covers alpha output.
    IDirect3DTexture9* translucent = nullptr;
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &translucent, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    // GetRenderTarget adds a reference to the back buffer; it is set back as target 0 and released
    // at the end.
    device->GetRenderTarget(0, &back);
    for (IDirect3DSurface9* target : {back, &translucent->Level()}) {
        device->SetRenderTarget(0, target);
        // Stripes of colours under the text, with alpha where the target keeps it.
        auto backdrop = [&] {
            for (int i = 0; i * 8 < kWidth; ++i) {
                const RECT stripe{i * 8, 0, i * 8 + 8, kHeight};
                // On the texture each 8-pixel stripe gets alpha i*37 mod 256, e.g. stripe 7 gets
                // 259 & 0xFF = 3, so low, high and wrapped alphas all appear.
                const uint32_t alpha = target == back ? 0xFF : static_cast<uint32_t>(i * 37) & 0xFF;
                device->Clear(1, &stripe, D3DCLEAR_TARGET,
                              alpha << 24 | (i * 0x2F4B67u & 0xFFFFFFu), 0, 0);
            }
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "height " << c.height << " level " << c.level << " alpha " << c.alpha
                         << " at " << c.x << "," << c.y << " into format " << target->Format());
            // A new font per case, so its glyph cache is built for that case's height and
            // antialias setting.
            CDD9Font2 font;
            ASSERT_TRUE(font.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, c.height, c.antialias));
            font.SetColor(c.color);
            font.SetOutlineColor(c.outline);
            font.SetOutline(true, c.level);
            font.SetAlpha(c.alpha);
            int drawn = 0, copied = 0;
            // Both frames start from the same backdrop, so any difference comes from the two ways
            // of drawing the outlined text.
            Frame picture = Draw([&] {
                backdrop();
                drawn = font.DrawTextW(text, -1, c.x, c.y);
            });
            Frame copies = Draw([&] {
                backdrop();
                copied = DrawOutlineCopies(font, text, c.x, c.y);
            });
            EXPECT_EQ(drawn, copied);
            graphics_test::ExpectSameFrame(picture, copies);
        }
    }
    // The back buffer is bound again before the references are dropped, so the device is not left
    // drawing into the texture.
    device->SetRenderTarget(0, back);
    back->Release();
    translucent->Release();
}

TEST_F(FontTest, BlanksAlphaAndOutlineLevels) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_EQ(d3dx.GetSpaceWidth(), 14);
    Frame blank = Draw([&] {
        // Spaces move the pen without drawing; three spaces return three space widths.
        EXPECT_EQ(d3dx.DrawTextA("   ", -1, 0, 0), 3 * d3dx.GetSpaceWidth());
        EXPECT_EQ(glyphs.DrawTextA("   ", -1, 0, 0), 3 * glyphs.GetGlyph(u' ')->advance);
        // An empty string, a zero length and a null pointer each return 0 and draw nothing.
        EXPECT_EQ(glyphs.DrawTextA("", -1, 0, 0), 0);
        EXPECT_EQ(glyphs.DrawTextA("AB", 0, 0, 0), 0);
        EXPECT_EQ(d3dx.DrawTextA(nullptr, -1, 0, 0), 0);
    });
    EXPECT_TRUE(Blank(blank));
    // The glyph renderer's space advances 13, one less than the D3DX font's 14-pixel space.
    EXPECT_EQ(glyphs.GetGlyph(u' ')->advance, 13);

    // Both fonts are driven through CDD9Font pointers, so the clamping checked here holds through
    // the base-class interface.
    for (CDD9Font* font : {static_cast<CDD9Font*>(&d3dx), static_cast<CDD9Font*>(&glyphs)}) {
        // Alpha clamps to 0..255: 300 reads back as 255 and -5 as 0.
        font->SetAlpha(300);
        EXPECT_EQ(font->GetAlpha(), 255);
        font->SetAlpha(-5);
        EXPECT_EQ(font->GetAlpha(), 0);
        // Alpha 0 goes into the top byte of the draw colour, over the default white 0xFFFFFF.
        EXPECT_EQ(font->GetDrawColor(), 0x00FFFFFFu);
        font->SetAlpha(255);
        // A negative outline level clamps to 0 while the outline stays switched on.
        font->SetOutline(true, -1);
        EXPECT_EQ(font->GetOutlineLevel(), 0);
        font->SetOutlineColor(kRed);
        EXPECT_EQ(font->GetOutlineColor(), 0xFFFF0000u);
    }
    // Level 0 draws no outline copies; level 9 draws as level 3.
    Frame plain = Draw([&] { glyphs.DrawTextA("字"_sj, -1, 10, 10); });
    // The outline colour is still red from the loop, so any outline pixel would make red differ
    // from blue.
    for (uint32_t p : plain.pixels) EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF);  // white only
    glyphs.SetOutline(true, 9);
    Frame nine = Draw([&] { glyphs.DrawTextA("字"_sj, -1, 10, 10); });
    glyphs.SetOutline(true, 3);
    Frame three = Draw([&] { glyphs.DrawTextA("字"_sj, -1, 10, 10); });
    graphics_test::ExpectSameFrame(nine, three);
}

TEST_F(FontTest, FixedPitchAndWidths) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_EQ(glyphs.GetFixedPitch(), 0);
    glyphs.SetFixedPitch(true, 28);
    d3dx.SetFixedPitch(true, 28);
    EXPECT_EQ(glyphs.GetFixedPitch(), 28);
    Draw([&] {
        // With pitch 28, characters below 128 take half the pitch (14) and others all 28;
        // half-width kana bytes are 128 or more, so ｱ counts as 28.
        EXPECT_EQ(glyphs.DrawTextA("A", -1, 0, 0), 14);
        EXPECT_EQ(glyphs.DrawTextA("あ"_sj, -1, 0, 0), 28);
        EXPECT_EQ(glyphs.DrawTextA("Aあｱ"_sj, -1, 0, 0), 14 + 28 + 28);  // half-width kana: >= 128
        EXPECT_EQ(d3dx.DrawTextA("Aあ"_sj, -1, 0, 0), 13 + 26);          // ignores the pitch
        // Length 2 draws only AB: 2 × 14 = 28.
        EXPECT_EQ(glyphs.DrawTextA("ABC", 2, 0, 0), 28);
        // A length past the terminator stops there.
        EXPECT_EQ(glyphs.DrawTextA("AB", 10, 0, 0), 28);
        // The D3DX font ignores the pitch and also stops at the terminator: 13 + 13 = 26.
        EXPECT_EQ(d3dx.DrawTextA("AB", 10, 0, 0), 26);
    });
    // Turning fixed pitch off makes the getter read 0, whatever pitch is passed.
    glyphs.SetFixedPitch(false, 28);
    EXPECT_EQ(glyphs.GetFixedPitch(), 0);

    // The D3DX font's GetCharWidth gives 14 and 28 rather than the 13 and 26 it advances by when
    // drawing; the glyph renderer reports its drawn advances.
    EXPECT_EQ(d3dx.GetCharWidth('A'), 14);
    EXPECT_EQ(d3dx.GetCharWidth(0x3042), 28);
    EXPECT_EQ(d3dx.GetCharWidthA("あ"_sj, CP_ACP), 28);
    EXPECT_EQ(glyphs.GetCharWidth('A'), 13);
    EXPECT_EQ(glyphs.GetCharWidthA("あ"_sj, CP_ACP), 26);
}

TEST_F(FontTest, StyleIsPushedAndPopped) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    for (CDD9Font* font : {static_cast<CDD9Font*>(&d3dx), static_cast<CDD9Font*>(&glyphs)}) {
        font->SetColor(0x00FF00);  // green
        font->SetAlpha(200);
        font->SetOutline(true, 2);
        // Everything set between PushStyle and PopStyle is undone except the outline level, which
        // stays at the 1 passed by SetOutline(false, 1).
        font->PushStyle();
        font->SetColor(kRed);
        font->SetAlpha(10);
        font->SetOutline(false, 1);
        font->SetFixedPitch(true, 40);
        font->PopStyle();
        EXPECT_EQ(font->GetColor(), 0x00FF00u);
        // Alpha 200 is 0xC8 in the top byte over green 0x00FF00, giving 0xC800FF00.
        EXPECT_EQ(font->GetDrawColor(), 0xC800FF00u);
        EXPECT_TRUE(font->GetOutline());
        EXPECT_EQ(font->GetOutlineLevel(), 1);  // the level is not saved
        EXPECT_EQ(font->GetFixedPitch(), 0);
        font->SetOutline(false, 1);
        font->SetAlpha(255);
        Frame f = Draw([&] { font->DrawTextA("■"_sj, -1, 10, 10); });
        std::set<uint32_t> colours(f.pixels.begin(), f.pixels.end());
        // Only the cleared black and opaque green appear: no red from the pushed style and, with
        // antialias off, no blended edge pixels.
        EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000u, 0xFF00FF00u}));
    }
}

TEST_F(FontTest, CreateAndRestore) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    // Restore before any Create: the D3DX font has nothing to remake and fails, while the glyph
    // renderer returns true.
    EXPECT_FALSE(d3dx.Restore(&m_device.d3d()));
    EXPECT_TRUE(glyphs.Restore(&m_device.d3d()));
    // Create rejects a null device, a null face name and a zero height; OnResetDevice fails with
    // no font made.
    EXPECT_FALSE(d3dx.Create(nullptr, "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_FALSE(d3dx.Create(&m_device.d3d(), nullptr, 28, true));
    EXPECT_FALSE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 0, true));
    EXPECT_FALSE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 0, true));
    EXPECT_FALSE(d3dx.OnResetDevice());

    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 20, true));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 20, true));
    EXPECT_EQ(d3dx.GetLineHeight(), 20);
    Frame before = Draw([&] {
        d3dx.DrawTextA("復元"_sj, -1, 0, 0);
        glyphs.DrawTextA("復元"_sj, -1, 0, 30);
    });
    // Released with the device, made again from the remembered face, height and antialias.
    d3dx.OnLostDevice();
    glyphs.OnLostDevice();
    // Release clears the line height and makes draws return 0, yet face, height and antialias flag
    // stay for Restore.
    d3dx.Release();
    glyphs.Release();
    EXPECT_EQ(d3dx.GetLineHeight(), 0);
    EXPECT_EQ(d3dx.DrawTextA("復元"_sj, -1, 0, 0), 0);
    // Restore remakes each font on the recreated device, and the D3DX font is then also reset
    // before drawing.
    ASSERT_TRUE(m_device.Recreate());
    EXPECT_TRUE(d3dx.Restore(&m_device.d3d()));
    EXPECT_TRUE(glyphs.Restore(&m_device.d3d()));
    EXPECT_TRUE(d3dx.OnResetDevice());
    Frame after = Draw([&] {
        d3dx.DrawTextA("復元"_sj, -1, 0, 0);
        glyphs.DrawTextA("復元"_sj, -1, 0, 30);
    });
    graphics_test::ExpectSameFrame(before, after);

    LOGFONTA lf{};
    // With a negative lfHeight of -24, the drawn あ advances 24.
    lf.lfHeight = -24;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strcpy(lf.lfFaceName, "ＭＳ 明朝"_sj);
    EXPECT_TRUE(d3dx.CreateIndirect(&m_device.d3d(), &lf));
    EXPECT_TRUE(glyphs.CreateIndirect(&m_device.d3d(), &lf));
    EXPECT_EQ(glyphs.GetLineHeight(), glyphs.GetGlyph(u'あ')->cellHeight);
    Draw([&] { EXPECT_EQ(glyphs.DrawTextA("あ"_sj, -1, 0, 0), 24); });
}

TEST_F(FontTest, HolderChoosesTheRenderer) {
    FontHolder holder;
    EXPECT_EQ(holder.GetFont(), nullptr);
    // An empty holder answers null, 0 and false, with no font behind it.
    EXPECT_EQ(holder.DrawText("a", -1, 0, 0), 0);
    EXPECT_FALSE(holder.Restore(&m_device.d3d()));
    holder.SetColor(kRed);  // no font: nothing happens
    holder.PushStyle();
    holder.PopStyle();

    ASSERT_TRUE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    // dynamic_cast yields null because the holder built a plain CDD9Font, not the glyph renderer.
    EXPECT_EQ(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);  // the D3DX font
    EXPECT_EQ(holder.GetSize(), 28);

    // m_forceGdi makes the next Create build the glyph renderer; each Create replaces the previous
    // font and its size.
    holder.m_forceGdi = true;
    ASSERT_TRUE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 14, true));
    EXPECT_NE(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);
    EXPECT_EQ(holder.GetSize(), 14);
    // Setters pass through to the font: 999 clamps to 255 and GDI red reads back as 0xFF0000.
    holder.SetAlpha(999);
    holder.SetColor(kRed);
    holder.SetOutline(true, 1);
    holder.SetOutlineColor(kYellow);
    EXPECT_EQ(holder.GetFont()->GetAlpha(), 255);
    EXPECT_EQ(holder.GetFont()->GetColor(), 0xFF0000u);
    // At height 14 each ASCII letter advances 7, so "ab" returns 14.
    Draw([&] { EXPECT_EQ(holder.DrawText("ab", -1, 0, 0), 14); });

    // Without a Direct3D device the D3DX font fails and the glyph renderer takes over.
    holder.m_forceGdi = false;
    CD3D9 noDevice;
    ASSERT_TRUE(holder.Create(&noDevice, "ＭＳ ゴシック"_sj, 20, false));
    EXPECT_NE(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);
    // A failed Create leaves no font, but GetSize still reports the last successful 20.
    EXPECT_FALSE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 0, false));
    EXPECT_EQ(holder.GetFont(), nullptr);
    EXPECT_EQ(holder.GetSize(), 20);
    holder.Destroy();
    EXPECT_EQ(holder.GetFont(), nullptr);
}
