#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "D3D9TestDevice.h"
#include "engine/CDD9Font.h"
#include "engine/CDD9Font2.h"
#include "engine/CDD9Texture.h"
#include "engine/Cp932Literal.h"
#include "engine/FontHolder.h"

using graphics_test::Frame;
using graphics_test::TestDevice;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 160;
constexpr uint32_t kRed = 0x0000FF;  // GDI colours
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kBlue = 0xFF0000;

class FontTest : public ::testing::Test {
protected:
    FontTest() : m_device(kWidth, kHeight, MakeD3D9Adapter(1920, 1080)) {}

    // Draws on an opaque black target and returns it.
    template <typename F>
    Frame Draw(F body) {
        EXPECT_TRUE(m_device.d3d().BeginScene());
        m_device.d3d().Clear();
        body();
        Frame frame = m_device.ReadTarget();
        EXPECT_TRUE(m_device.d3d().EndScene());
        return frame;
    }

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
    font.DrawTextA("日本語のテキスト、Text!"_sj, -1, 4, 2);
    font.SetColor(kYellow);
    font.SetOutlineColor(kBlue);
    font.SetOutline(true, 3);
    font.DrawTextA("縁取り付き ｱｲｳ"_sj, -1, 4, 40);
    font.SetOutline(false, 1);
    font.SetColor(0xFFFFFF);
    font.SetFixedPitch(true, 28);  // the D3DX renderer ignores it
    font.DrawTextA("ABC固定ピッチ"_sj, -1, 4, 78);
}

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
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, false));
    Frame a =
        Draw([&] { EXPECT_EQ(d3dx.DrawTextA("漢字かなAb"_sj, -1, 10, 10), 4 * 26 + 2 * 13); });
    Frame b =
        Draw([&] { EXPECT_EQ(glyphs.DrawTextA("漢字かなAb"_sj, -1, 10, 10), 4 * 26 + 2 * 13); });
    graphics_test::ExpectSameFrame(a, b);
}

TEST_F(FontTest, GlyphCacheIsReused) {
    CDD9Font2 font;
    ASSERT_TRUE(font.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    Frame first = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    const CDD9Font2::_GLYPH* a = font.GetGlyph(u'あ');
    ASSERT_NE(a, nullptr);
    const CDD9Texture* texture = a->texture.get();
    Frame second = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    EXPECT_EQ(font.GetGlyphCount(), 3u);
    EXPECT_EQ(font.GetGlyph(u'あ'), a);
    EXPECT_EQ(a->texture.get(), texture);
    graphics_test::ExpectSameFrame(first, second);
    EXPECT_EQ(a->cellWidth, 26);
    EXPECT_EQ(a->cellHeight, 28);
    EXPECT_EQ(a->advance, 26);

    // The cache goes with the device and is filled again on use.
    EXPECT_TRUE(font.OnResetDevice());
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    Frame third = Draw([&] { font.DrawTextA("あいあいA"_sj, -1, 0, 0); });
    graphics_test::ExpectSameFrame(first, third);
    font.Release();
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    EXPECT_EQ(font.DrawTextA("あ"_sj, -1, 0, 0), 0);  // no font: nothing to measure with
}

TEST_F(FontTest, BlanksAlphaAndOutlineLevels) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    ASSERT_TRUE(d3dx.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    ASSERT_TRUE(glyphs.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_EQ(d3dx.GetSpaceWidth(), 14);
    Frame blank = Draw([&] {
        EXPECT_EQ(d3dx.DrawTextA("   ", -1, 0, 0), 3 * d3dx.GetSpaceWidth());
        EXPECT_EQ(glyphs.DrawTextA("   ", -1, 0, 0), 3 * glyphs.GetGlyph(u' ')->advance);
        EXPECT_EQ(glyphs.DrawTextA("", -1, 0, 0), 0);
        EXPECT_EQ(glyphs.DrawTextA("AB", 0, 0, 0), 0);
        EXPECT_EQ(d3dx.DrawTextA(nullptr, -1, 0, 0), 0);
    });
    EXPECT_TRUE(Blank(blank));
    EXPECT_EQ(glyphs.GetGlyph(u' ')->advance, 13);

    for (CDD9Font* font : {static_cast<CDD9Font*>(&d3dx), static_cast<CDD9Font*>(&glyphs)}) {
        font->SetAlpha(300);
        EXPECT_EQ(font->GetAlpha(), 255);
        font->SetAlpha(-5);
        EXPECT_EQ(font->GetAlpha(), 0);
        EXPECT_EQ(font->GetDrawColor(), 0x00FFFFFFu);
        font->SetAlpha(255);
        font->SetOutline(true, -1);
        EXPECT_EQ(font->GetOutlineLevel(), 0);
        font->SetOutlineColor(kRed);
        EXPECT_EQ(font->GetOutlineColor(), 0xFFFF0000u);
    }
    // Level 0 draws no outline copies; level 9 draws as level 3.
    Frame plain = Draw([&] { glyphs.DrawTextA("字"_sj, -1, 10, 10); });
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
        EXPECT_EQ(glyphs.DrawTextA("A", -1, 0, 0), 14);
        EXPECT_EQ(glyphs.DrawTextA("あ"_sj, -1, 0, 0), 28);
        EXPECT_EQ(glyphs.DrawTextA("Aあｱ"_sj, -1, 0, 0), 14 + 28 + 28);  // half-width kana: >= 128
        EXPECT_EQ(d3dx.DrawTextA("Aあ"_sj, -1, 0, 0), 13 + 26);          // ignores the pitch
        EXPECT_EQ(glyphs.DrawTextA("ABC", 2, 0, 0), 28);
        // A length past the terminator stops there.
        EXPECT_EQ(glyphs.DrawTextA("AB", 10, 0, 0), 28);
        EXPECT_EQ(d3dx.DrawTextA("AB", 10, 0, 0), 26);
    });
    glyphs.SetFixedPitch(false, 28);
    EXPECT_EQ(glyphs.GetFixedPitch(), 0);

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
        font->PushStyle();
        font->SetColor(kRed);
        font->SetAlpha(10);
        font->SetOutline(false, 1);
        font->SetFixedPitch(true, 40);
        font->PopStyle();
        EXPECT_EQ(font->GetColor(), 0x00FF00u);
        EXPECT_EQ(font->GetDrawColor(), 0xC800FF00u);
        EXPECT_TRUE(font->GetOutline());
        EXPECT_EQ(font->GetOutlineLevel(), 1);  // the level is not saved
        EXPECT_EQ(font->GetFixedPitch(), 0);
        font->SetOutline(false, 1);
        font->SetAlpha(255);
        Frame f = Draw([&] { font->DrawTextA("■"_sj, -1, 10, 10); });
        std::set<uint32_t> colours(f.pixels.begin(), f.pixels.end());
        EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000u, 0xFF00FF00u}));
    }
}

TEST_F(FontTest, CreateAndRestore) {
    CDD9Font d3dx;
    CDD9Font2 glyphs;
    EXPECT_FALSE(d3dx.Restore(&m_device.d3d()));
    EXPECT_TRUE(glyphs.Restore(&m_device.d3d()));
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
    d3dx.Release();
    glyphs.Release();
    EXPECT_EQ(d3dx.GetLineHeight(), 0);
    EXPECT_EQ(d3dx.DrawTextA("復元"_sj, -1, 0, 0), 0);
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
    EXPECT_EQ(holder.DrawText("a", -1, 0, 0), 0);
    EXPECT_FALSE(holder.Restore(&m_device.d3d()));
    holder.SetColor(kRed);  // no font: nothing happens
    holder.PushStyle();
    holder.PopStyle();

    ASSERT_TRUE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 28, true));
    EXPECT_EQ(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);  // the D3DX font
    EXPECT_EQ(holder.GetSize(), 28);

    holder.m_forceGdi = true;
    ASSERT_TRUE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 14, true));
    EXPECT_NE(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);
    EXPECT_EQ(holder.GetSize(), 14);
    holder.SetAlpha(999);
    holder.SetColor(kRed);
    holder.SetOutline(true, 1);
    holder.SetOutlineColor(kYellow);
    EXPECT_EQ(holder.GetFont()->GetAlpha(), 255);
    EXPECT_EQ(holder.GetFont()->GetColor(), 0xFF0000u);
    Draw([&] { EXPECT_EQ(holder.DrawText("ab", -1, 0, 0), 14); });

    // Without a Direct3D device the D3DX font fails and the glyph renderer takes over.
    holder.m_forceGdi = false;
    CD3D9 noDevice;
    ASSERT_TRUE(holder.Create(&noDevice, "ＭＳ ゴシック"_sj, 20, false));
    EXPECT_NE(dynamic_cast<CDD9Font2*>(holder.GetFont()), nullptr);
    EXPECT_FALSE(holder.Create(&m_device.d3d(), "ＭＳ ゴシック"_sj, 0, false));
    EXPECT_EQ(holder.GetFont(), nullptr);
    EXPECT_EQ(holder.GetSize(), 20);
    holder.Destroy();
    EXPECT_EQ(holder.GetFont(), nullptr);
}
