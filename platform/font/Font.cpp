/*
 * Opens a matched font file as a FreeType face sized the way GDI sizes a logical font, derives
 * GDI-style text metrics, and measures and renders glyphs from unhinted outlines. It adds
 * synthetic bold or slant where the face lacks them. All FreeType calls go through one
 * process-wide library guarded by a recursive mutex. Glyph loads reuse the face's single glyph
 * slot, so LoadGlyph and the reads of its slot that follow must stay under that lock.
 */
#include "platform/font/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <mutex>

#include "platform/font/FontMatch.h"

namespace platform {
namespace {

// Outlines without hinting or embedded bitmaps: what the rasteriser makes of the outline alone,
// independent of the hinting engine's version and settings.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
// GDI's size for a logical font of height 0.
constexpr int32_t kDefaultCellHeight = 16;
// Synthetic italic: the slant FreeType uses for oblique faces (about 12 degrees), 16.16.
constexpr FT_Fixed kObliqueShear = 0x0366A;

// Recursive: a font that fails half-way through Create is destroyed under the lock.
struct FreeType {
    std::recursive_mutex mutex;
    FT_Library library = nullptr;
};

// Never destroyed: fonts held by long-lived objects may be released during exit.
FreeType& Library() {
    static FreeType* ft = [] {
        auto* f = new FreeType;
        if (FT_Init_FreeType(&f->library) != 0) f->library = nullptr;
        return f;
    }();
    return *ft;
}

int32_t RoundDiv(int64_t num, int64_t den) {
    return static_cast<int32_t>(std::llround(static_cast<double>(num) / static_cast<double>(den)));
}

}  // namespace

std::unique_ptr<Font> Font::Create(const LOGFONTA& logFont) {
    char face[kLfFaceSize + 1] = {};
    // Copies at most kLfFaceSize characters, so an unterminated face name still ends in a null.
    for (int i = 0; i < kLfFaceSize && logFont.lfFaceName[i]; ++i) face[i] = logFont.lfFaceName[i];
    FontFile file;
    if (!MatchFontFace(face, logFont.lfWeight, logFont.lfItalic != 0, &file)) return nullptr;

    FreeType& ft = Library();
    std::lock_guard lock(ft.mutex);
    if (!ft.library) return nullptr;
    std::unique_ptr<Font> font(new Font);
    if (FT_New_Face(ft.library, file.path.c_str(), file.index, &font->m_face) != 0) {
        // Cleared so the destructor skips FT_Done_Face for a face that never opened.
        font->m_face = nullptr;
        return nullptr;
    }
    FT_Face f = font->m_face;
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0 || f->units_per_EM == 0) return nullptr;
    font->m_logFont = logFont;
    font->m_path = file.path;

    // GDI's cell of a TrueType face spans the Windows ascent and descent.
    const int64_t upem = f->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    int64_t winAscent = os2 ? os2->usWinAscent : f->ascender;
    int64_t winDescent = os2 ? os2->usWinDescent : -f->descender;
    if (winAscent + winDescent <= 0) {
        winAscent = f->ascender;
        winDescent = f->height - f->ascender;
    }
    const int64_t cellUnits = std::max<int64_t>(1, winAscent + winDescent);
    int32_t height = logFont.lfHeight == 0 ? kDefaultCellHeight : logFont.lfHeight;
    int32_t ppem, ascent, descent;
    if (height > 0) {
        // A positive height is the cell height: with height 16, upem 2048, Windows ascent 1800 and
        // descent 500, cellUnits is 2300, ppem rounds 14.2 to 14, ascent rounds 12.52 to 13 and
        // descent is 3.
        ppem = std::max(1, RoundDiv(int64_t{height} * upem, cellUnits));
        ascent = RoundDiv(int64_t{height} * winAscent, cellUnits);
        descent = height - ascent;
    } else {
        // A negative height is the em size itself, so the cell can differ from it: height -14 with
        // the same face gives ascent 12 and descent 3, a cell of 15.
        ppem = -height;
        ascent = RoundDiv(int64_t{ppem} * winAscent, upem);
        descent = RoundDiv(int64_t{ppem} * winDescent, upem);
    }
    const int64_t avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    int32_t xppem = ppem;
    if (logFont.lfWidth > 0) {
        // The ppem terms cancel, leaving lfWidth * upem / avgUnits: width 8 with upem 2048 and an
        // average width of 1024 units stretches x to 16 pixels per em.
        xppem = std::max(1, RoundDiv(int64_t{ppem} * logFont.lfWidth * upem, avgUnits * ppem));
    }
    if (FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(xppem), static_cast<FT_UInt>(ppem)) != 0) {
        return nullptr;
    }

    const int32_t weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : logFont.lfWeight;
    // Faces without a bold or italic style of their own are emboldened or slanted.
    if (weight >= FW_SEMIBOLD && !(f->style_flags & FT_STYLE_FLAG_BOLD)) {
        // Strength is in 26.6 units, one pixel at least and ppem/24 pixels beyond: 48 ppem gives
        // 128, two pixels.
        font->m_boldStrength = std::max(64, ppem * 64 / 24);
    }
    font->m_slant = logFont.lfItalic && !(f->style_flags & FT_STYLE_FLAG_ITALIC);

    TEXTMETRICW& tm = font->m_metrics;
    tm.tmHeight = ascent + descent;
    tm.tmAscent = ascent;
    tm.tmDescent = descent;
    tm.tmInternalLeading = tm.tmHeight - ppem;
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth =
        logFont.lfWidth > 0 ? logFont.lfWidth : RoundDiv(int64_t{xppem} * avgUnits, upem);
    tm.tmMaxCharWidth = RoundDiv(int64_t{xppem} * (f->bbox.xMax - f->bbox.xMin), upem) +
                        ((font->m_boldStrength + 32) >> 6);
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = u' ';
    tm.tmLastChar = u'\uFFFD';
    tm.tmDefaultChar = u'\u30FB';
    tm.tmBreakChar = u' ';
    tm.tmItalic = logFont.lfItalic ? 1 : 0;
    // In GDI's TEXTMETRIC this bit set means variable pitch, hence it is set only when the face is
    // not fixed-pitch.
    tm.tmPitchAndFamily = static_cast<uint8_t>((file.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                               TMPF_VECTOR | TMPF_TRUETYPE);
    // On a Japanese system the default character set is Shift-JIS.
    tm.tmCharSet = logFont.lfCharSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : logFont.lfCharSet;
    return font;
}

Font::~Font() {
    if (!m_face) return;
    FreeType& ft = Library();
    std::lock_guard lock(ft.mutex);
    FT_Done_Face(m_face);
}

int32_t Font::LoadGlyph(char32_t code) const {
    FT_Face f = m_face;
    // A code the charmap lacks maps to glyph index 0, so its advance is that of glyph 0. Returns
    // -1 when loading fails, else the advance in pixels.
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, code), kLoadFlags) != 0) return -1;
    FT_GlyphSlot slot = f->glyph;
    // Rounds 26.6 to whole pixels before the outline is emboldened or slanted.
    int32_t advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (m_boldStrength) FT_Outline_EmboldenXY(&slot->outline, m_boldStrength, 0);
        if (m_slant) {
            FT_Matrix shear = {0x10000, kObliqueShear, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    return advance + ((m_boldStrength + 32) >> 6);
}

void Font::GetTextExtentPoint32(const char16_t* text, int count, int32_t* cx, int32_t* cy) const {
    int32_t width = 0;
    // Sums each code unit's advance; the height is the cell height whatever the text.
    for (int i = 0; text && i < count; ++i) width += GetCharWidth32(text[i]);
    if (cx) *cx = width;
    if (cy) *cy = m_metrics.tmHeight;
}

int32_t Font::GetCharWidth32(char32_t code) const {
    // Each call takes the lock on its own, as LoadGlyph changes the shared glyph slot.
    std::lock_guard lock(Library().mutex);
    return std::max(0, LoadGlyph(code));
}

uint32_t Font::GetGlyphOutline(char32_t code, uint32_t format, GLYPHMETRICS* metrics,
                               uint32_t bufferSize, uint8_t* buffer) const {
    if (format != GGO_METRICS && format != GGO_GRAY4_BITMAP) return GDI_ERROR;
    std::lock_guard lock(Library().mutex);
    int32_t advance = LoadGlyph(code);
    if (advance < 0) return GDI_ERROR;
    FT_GlyphSlot slot = m_face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return GDI_ERROR;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    const uint32_t width = bitmap.width;
    const uint32_t rows = bitmap.rows;
    // Rows are padded to 4 bytes: a 5-pixel-wide glyph takes 8 bytes per row, and an empty glyph
    // needs 0 bytes.
    const uint32_t pitch = (width + 3) & ~3u;
    const uint32_t size = width && rows ? pitch * rows : 0;
    if (metrics) {
        metrics->gmBlackBoxX = width;
        metrics->gmBlackBoxY = rows;
        metrics->gmptGlyphOrigin.x = slot->bitmap_left;
        metrics->gmptGlyphOrigin.y = slot->bitmap_top;
        metrics->gmCellIncX = static_cast<int16_t>(advance);
        metrics->gmCellIncY = 0;
    }
    if (format == GGO_METRICS) return 0;
    // Without a buffer the call returns the size needed, so callers can query and then fill.
    if (!buffer || bufferSize == 0 || size == 0) return size;
    if (bufferSize < size || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return GDI_ERROR;
    // 256 coverage levels become GDI's 17.
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        uint8_t* dst = buffer + r * pitch;
        for (uint32_t c = 0; c < width; ++c) {
            // Scales 0..255 coverage to 0..kGray4Levels with rounding: 0 stays 0 and 255 becomes
            // kGray4Levels.
            dst[c] = static_cast<uint8_t>((src[c] * kGray4Levels + 127) / 255);
        }
        for (uint32_t c = width; c < pitch; ++c) dst[c] = 0;
    }
    return size;
}

}  // namespace platform
