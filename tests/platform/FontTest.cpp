/*
 * Tests how the platform font layer stands in for GDI. It maps CP932 Windows face names to
 * installed IPA families, builds Font objects from LOGFONTA records, and reports text metrics,
 * advances and GGO_GRAY4_BITMAP glyph bitmaps. It also enumerates families through
 * EnumFontFamiliesExA. The helpers share one path: MakeLogFont builds a Shift-JIS LOGFONTA from a
 * UTF-8 face, Render asks GetGlyphOutline for a size and then fills a buffer of that size, and Ink
 * sums the resulting gray levels so the amount of coverage can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/font/Font.h"
#include "platform/font/FontMatch.h"

using namespace platform;

namespace {

// lfFaceName holds CP932 bytes, so the UTF-8 face is converted first. Copying at most kLfFaceSize
// - 1 bytes into the value-initialised struct keeps its last byte zero, so the name always ends in
// a terminator.
LOGFONTA MakeLogFont(const std::string& faceUtf8, int32_t height, int32_t weight = FW_NORMAL,
                     bool italic = false) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::string face = Utf8ToCp932(faceUtf8);
    std::strncpy(lf.lfFaceName, face.c_str(), kLfFaceSize - 1);
    return lf;
}

// Holds the metrics and byte count from the size query; bits stays empty when that count is 0 or
// GDI_ERROR.
struct Glyph {
    GLYPHMETRICS gm{};
    uint32_t size = 0;
    std::vector<uint8_t> bits;
};

// The first call, with size 0 and no buffer, returns the byte count needed and fills gm. Blank
// glyphs return 0 and are left without bits. The second call must report the same count it was
// sized for.
Glyph Render(const Font& font, char32_t code) {
    Glyph g;
    g.size = font.GetGlyphOutline(code, GGO_GRAY4_BITMAP, &g.gm, 0, nullptr);
    if (g.size == GDI_ERROR || g.size == 0) return g;
    g.bits.resize(g.size);
    EXPECT_EQ(font.GetGlyphOutline(code, GGO_GRAY4_BITMAP, &g.gm, g.size, g.bits.data()), g.size);
    return g;
}

// Each gray4 pixel adds 0 to 16, so a bolder or larger glyph gives a bigger sum.
int Ink(const Glyph& g) {
    int sum = 0;
    for (uint8_t v : g.bits) sum += v;
    return sum;
}

// A font file can list several family names, and the match here is exact.
bool HasFamily(const FontFile& file, const std::string& family) {
    return std::find(file.families.begin(), file.families.end(), family) != file.families.end();
}

}  // namespace

// An unknown or empty face falls back to IPAGothic, and the proportional "ＭＳ Ｐ明朝" still maps to
// IPAMincho.
TEST(FontMatch, WindowsFacesBecomeInstalledJapaneseFonts) {
    struct Case {
        const char* face;  // UTF-8
        const char* family;
    } cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"},    {"ＭＳ Ｐ明朝", "IPAMincho"},
        {"MS Mincho", "IPAMincho"},     {"No Such Face", "IPAGothic"}, {"", "IPAGothic"},
        {"IPAPGothic", "IPAPGothic"},   {"IPA明朝", "IPAMincho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        FontFile file;
        ASSERT_TRUE(MatchFontFace(Utf8ToCp932(c.face).c_str(), FW_NORMAL, false, &file));
        EXPECT_TRUE(HasFamily(file, c.family)) << file.path;
    }
    FontFile gothic;
    ASSERT_TRUE(MatchFontFace(Utf8ToCp932("ＭＳ ゴシック").c_str(), FW_NORMAL, false, &gothic));
    EXPECT_TRUE(gothic.fixedPitch);
}

TEST(Font, CellAndCharacterHeights) {
    // A positive height is the cell (ascent + descent); a negative one the em height.
    auto cell = Font::Create(MakeLogFont("ＭＳ ゴシック", 28));
    ASSERT_TRUE(cell);
    const TEXTMETRICW& tm = cell->GetTextMetrics();
    EXPECT_EQ(tm.tmHeight, 28);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 28);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_GE(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    // In GDI this bit is set for variable-pitch fonts, so 0 here means fixed pitch.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // IPAGothic is fixed pitch
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    // In a fixed-pitch Japanese font, full-width glyphs are twice the half-width average, so the
    // maximum exceeds the average.
    EXPECT_GT(tm.tmMaxCharWidth, tm.tmAveCharWidth);

    auto em = Font::Create(MakeLogFont("ＭＳ ゴシック", -24));
    ASSERT_TRUE(em);
    const TEXTMETRICW& tm2 = em->GetTextMetrics();
    EXPECT_EQ(tm2.tmHeight - tm2.tmInternalLeading, 24);
    EXPECT_EQ(tm2.tmAscent + tm2.tmDescent, tm2.tmHeight);
    int32_t cx = 0, cy = 0;
    em->GetTextExtentPoint32(u"あA", 2, &cx, &cy);
    // With a 24-pixel em, "あ" advances 24 and "A" advances 12, so cx is 36.
    EXPECT_EQ(cx, 24 + 12);
    EXPECT_EQ(cy, tm2.tmHeight);
}

TEST(Font, Cp932TextToGlyphs) {
    // Double-byte kana and kanji advance a full em, ASCII and half-width kana half of it.
    auto font = Font::Create(MakeLogFont("ＭＳ ゴシック", -28));
    ASSERT_TRUE(font);
    // Eight full-width characters (日本語のテキスト), "Ab" and two half-width kana make 12 code points.
    const std::string text = Utf8ToCp932("日本語のテキストAbｱｲ");
    std::u32string codes = Cp932ToUtf32(text);
    ASSERT_EQ(codes.size(), 12u);
    for (char32_t c : codes) {
        SCOPED_TRACE(static_cast<uint32_t>(c));
        // Kana and kanji lie in 0x3000 to 0xFEFF. Half-width kana (U+FF71 and up) and ASCII fall
        // outside that range and get 14, half of 28.
        bool full = c >= 0x3000 && c < 0xFF00;
        EXPECT_EQ(font->GetCharWidth32(c), full ? 28 : 14);
        Glyph g = Render(*font, c);
        EXPECT_GT(Ink(g), 0);
        // The black box may reach one pixel past the advance.
        EXPECT_LE(g.gm.gmBlackBoxX, static_cast<uint32_t>(full ? 28 : 14) + 1);
    }
}

TEST(Font, Gray4Bitmaps) {
    auto font = Font::Create(MakeLogFont("ＭＳ ゴシック", 28));
    ASSERT_TRUE(font);
    const TEXTMETRICW& tm = font->GetTextMetrics();
    for (char32_t c : {U'あ', U'A', U'漢', U'g', U'ｱ', U'.'}) {
        SCOPED_TRACE(static_cast<uint32_t>(c));
        Glyph g = Render(*font, c);
        // Rows are padded to a multiple of 4 bytes: a 22-pixel-wide box gives (22 + 3) & ~3 = 24.
        const uint32_t pitch = (g.gm.gmBlackBoxX + 3) & ~3u;
        ASSERT_EQ(g.size, pitch * g.gm.gmBlackBoxY);
        EXPECT_TRUE(std::all_of(g.bits.begin(), g.bits.end(), [](uint8_t v) { return v <= 16; }));
        // Gray levels run 0 to 16, and each of these glyphs has at least one fully covered pixel.
        EXPECT_TRUE(std::any_of(g.bits.begin(), g.bits.end(), [](uint8_t v) { return v == 16; }));
        for (uint32_t r = 0; r < g.gm.gmBlackBoxY; ++r) {  // the padding stays empty
            for (uint32_t x = g.gm.gmBlackBoxX; x < pitch; ++x) EXPECT_EQ(g.bits[r * pitch + x], 0);
        }
        // The box lies inside the cell.
        EXPECT_GE(g.gm.gmptGlyphOrigin.x, 0);
        EXPECT_LE(g.gm.gmptGlyphOrigin.x + static_cast<int32_t>(g.gm.gmBlackBoxX),
                  font->GetCharWidth32(c) + 1);
        // gmptGlyphOrigin.y counts up from the baseline, so the box top is tmAscent - y below the
        // cell top, and its bottom must stay within tmHeight.
        EXPECT_LE(g.gm.gmptGlyphOrigin.y, tm.tmAscent);
        EXPECT_LE(tm.tmAscent - g.gm.gmptGlyphOrigin.y + static_cast<int32_t>(g.gm.gmBlackBoxY),
                  tm.tmHeight);
    }
    // A known glyph: "あ" of IPAGothic in a 28-pixel cell (a 26-pixel em).
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 26);
    Glyph a = Render(*font, U'あ');
    EXPECT_EQ(a.gm.gmBlackBoxX, 22u);
    EXPECT_EQ(a.gm.gmBlackBoxY, 22u);
    EXPECT_EQ(a.gm.gmptGlyphOrigin.x, 2);
    EXPECT_EQ(a.gm.gmptGlyphOrigin.y, 21);
    EXPECT_EQ(a.gm.gmCellIncX, 26);
    // The same glyph renders to the same bits every time.
    EXPECT_EQ(Render(*font, U'あ').bits, a.bits);
}

TEST(Font, BlanksAndErrors) {
    auto font = Font::Create(MakeLogFont("ＭＳ ゴシック", 28));
    ASSERT_TRUE(font);
    for (char32_t blank : {U' ', U'\u3000'}) {
        GLYPHMETRICS gm{};
        EXPECT_EQ(font->GetGlyphOutline(blank, GGO_GRAY4_BITMAP, &gm, 0, nullptr), 0u);
        EXPECT_GT(gm.gmCellIncX, 0);
    }
    GLYPHMETRICS gm{};
    uint32_t size = font->GetGlyphOutline(U'漢', GGO_GRAY4_BITMAP, &gm, 0, nullptr);
    // A buffer one byte short of the queried size must fail, not write a partial bitmap.
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(font->GetGlyphOutline(U'漢', GGO_GRAY4_BITMAP, &gm, size - 1, small.data()),
              GDI_ERROR);
    EXPECT_EQ(font->GetGlyphOutline(U'漢', 6, &gm, 0, nullptr), GDI_ERROR);  // only GRAY4
    // GGO_METRICS with no buffer returns 0 and still fills the advance.
    EXPECT_EQ(font->GetGlyphOutline(U'漢', GGO_METRICS, &gm, 0, nullptr), 0u);
    EXPECT_EQ(gm.gmCellIncX, font->GetCharWidth32(U'漢'));
}

TEST(Font, BoldAndItalic) {
    auto regular = Font::Create(MakeLogFont("ＭＳ 明朝", 28));
    auto bold = Font::Create(MakeLogFont("ＭＳ 明朝", 28, FW_BOLD));
    auto italic = Font::Create(MakeLogFont("ＭＳ 明朝", 28, FW_NORMAL, true));
    ASSERT_TRUE(regular && bold && italic);
    EXPECT_EQ(bold->GetTextMetrics().tmWeight, FW_BOLD);
    EXPECT_EQ(italic->GetTextMetrics().tmItalic, 1);
    // Bold must add at least 10% more ink (integer arithmetic) and widen the advance by exactly
    // one pixel.
    EXPECT_GT(Ink(Render(*bold, U'永')), Ink(Render(*regular, U'永')) * 11 / 10);
    EXPECT_EQ(bold->GetCharWidth32(U'永'), regular->GetCharWidth32(U'永') + 1);
    Glyph upright = Render(*regular, U'l');
    Glyph slanted = Render(*italic, U'l');
    // Italic slants the box wider but leaves the advance unchanged.
    EXPECT_GT(slanted.gm.gmBlackBoxX, upright.gm.gmBlackBoxX);
    EXPECT_EQ(italic->GetCharWidth32(U'l'), regular->GetCharWidth32(U'l'));
}

namespace {

// One record per callback, with the face kept in CP932 bytes as enumerated.
struct Enumerated {
    std::string face;  // CP932
    uint8_t charset;
    uint8_t pitch;
    uint32_t type;
};

// p carries the address of the vector being filled; returning 1 lets the enumeration continue.
int Collect(const ENUMLOGFONTEXA* font, const NEWTEXTMETRICEXA* tm, uint32_t type, intptr_t p) {
    reinterpret_cast<std::vector<Enumerated>*>(p)->push_back(
        {font->elfLogFont.lfFaceName, tm->ntmTm.tmCharSet, tm->ntmTm.tmPitchAndFamily, type});
    return 1;
}

}  // namespace

TEST(Font, EnumeratesJapaneseFamilies) {
    LOGFONTA lf{};
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::vector<Enumerated> found;
    // The enumeration returns the last callback's value, which is 1 when every call continued.
    EXPECT_EQ(EnumFontFamiliesExA(&lf, Collect, reinterpret_cast<intptr_t>(&found), 0), 1);
    auto find = [&](const char* utf8) {
        std::string name = Utf8ToCp932(utf8);
        return std::find_if(found.begin(), found.end(),
                            [&](const Enumerated& e) { return e.face == name; });
    };
    // Japanese names in CP932, each family once, in name order.
    auto gothic = find("IPAゴシック");
    auto pgothic = find("IPA Pゴシック");
    ASSERT_NE(gothic, found.end());
    ASSERT_NE(pgothic, found.end());
    ASSERT_NE(find("IPA明朝"), found.end());
    // Families appear only under their Japanese names, not their English ones.
    EXPECT_EQ(find("IPAGothic"), found.end());
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [&](const Enumerated& e) { return e.face == gothic->face; }),
              1);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                               [](auto& a, auto& b) { return a.face < b.face; }));
    for (const Enumerated& e : found) EXPECT_EQ(e.charset, SHIFTJIS_CHARSET);
    // Fixed-pitch IPAゴシック has no TMPF_FIXED_PITCH bit, while proportional IPA Pゴシック has it,
    // following the reversed GDI meaning.
    EXPECT_EQ(gothic->pitch, TMPF_VECTOR | TMPF_TRUETYPE);
    EXPECT_EQ(pgothic->pitch, TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE);
    EXPECT_EQ(gothic->type, TRUETYPE_FONTTYPE);

    // One family by name; a callback returning 0 stops the enumeration.
    std::strcpy(lf.lfFaceName, gothic->face.c_str());
    std::vector<Enumerated> one;
    EnumFontFamiliesExA(&lf, Collect, reinterpret_cast<intptr_t>(&one), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].face, gothic->face);
    // An empty face name enumerates every family again.
    lf.lfFaceName[0] = 0;
    int calls = 0;
    auto stop = [](const ENUMLOGFONTEXA*, const NEWTEXTMETRICEXA*, uint32_t, intptr_t p) {
        ++*reinterpret_cast<int*>(p);
        return 0;
    };
    // The stop callback returns 0 on its first call, so it runs only once and its 0 is returned.
    EXPECT_EQ(EnumFontFamiliesExA(&lf, stop, reinterpret_cast<intptr_t>(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    // An enumerated name creates that family.
    auto font = Font::Create(MakeLogFont("IPA Pゴシック", 20));
    ASSERT_TRUE(font);
    // The P Gothic family is expected to resolve to a file whose path contains "ipagp".
    EXPECT_NE(font->GetFilePath().find("ipagp"), std::string::npos);
}
