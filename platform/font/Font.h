// A GDI font object (what CreateFontIndirectA makes) backed by FreeType: text metrics, advances,
// extents and grey-level glyph bitmaps with GDI's conventions. Glyphs are rendered from the
// outlines without hinting, so the same font file gives the same bitmaps on every machine.
// Safe to use from several threads (FreeType calls are serialised).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/font/FontTypes.h"

struct FT_FaceRec_;

namespace platform {

class Font {
public:
    // Null when no installed font can be opened.
    static std::unique_ptr<Font> Create(const LOGFONTA& logFont);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const LOGFONTA& GetLogFont() const { return m_logFont; }
    const std::string& GetFilePath() const { return m_path; }
    const TEXTMETRICW& GetTextMetrics() const { return m_metrics; }

    // GetTextExtentPoint32W: the sum of the advances and the cell height.
    void GetTextExtentPoint32(const char16_t* text, int count, int32_t* cx, int32_t* cy) const;
    // GetCharWidth32W for one character: its advance in pixels.
    int32_t GetCharWidth32(char32_t code) const;
    // GetGlyphOutlineW with GGO_METRICS or GGO_GRAY4_BITMAP: values 0..16, rows padded to 4 bytes,
    // the black box at gmptGlyphOrigin from the pen (y up from the baseline). Returns the bitmap's
    // size (0 for a character without ink), or GDI_ERROR for another format or a buffer too small.
    // A null buffer (or size 0) only measures.
    uint32_t GetGlyphOutline(char32_t code, uint32_t format, GLYPHMETRICS* metrics,
                             uint32_t bufferSize, uint8_t* buffer) const;

private:
    Font() = default;
    // Loads and transforms the glyph into the face's slot; the advance in pixels.
    int32_t LoadGlyph(char32_t code) const;

    LOGFONTA m_logFont{};
    std::string m_path;
    TEXTMETRICW m_metrics{};
    FT_FaceRec_* m_face = nullptr;
    int32_t m_boldStrength = 0;  // 26.6 pixels added by synthetic bold, 0 when none
    bool m_slant = false;        // synthetic italic
};

}  // namespace platform
