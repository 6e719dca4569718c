// The glyph renderer: every character is rasterised once into a small texture of its cell and
// kept; text is drawn as one textured quad per character. Outlined text is drawn from the
// glyph's picture with its outline, made once per outline size (the same pixels as one quad
// per outline copy and one for the character).
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/CDD9Font.h"
#include "engine/CDD9Texture.h"
#include "engine/CQnFont.h"
#include "platform/d3d9/OutlinedGlyph.h"

class CDD9Font2 : public CDD9Font {
public:
    struct _GLYPH {
        int advance = 0;
        int cellWidth = 0;
        int cellHeight = 0;
        std::unique_ptr<CDD9Texture> texture;
        // The glyph with its outline of 4, 8 and 12 copies, made on first use.
        std::unique_ptr<d3d9::OutlinedGlyph> outlined[3];
    };

    CDD9Font2();
    ~CDD9Font2() override;

    bool Create(CD3D9* device, const char* face, int height, bool antialias) override;
    bool CreateIndirect(CD3D9* device, const LOGFONTA* logFont) override;
    void Release() override;
    void OnLostDevice() override;
    bool OnResetDevice() override;
    bool Restore(CD3D9* device) override;
    int DrawTextA(const char* text, int length, int x, int y) override;
    int DrawTextW(const char16_t* text, int length, int x, int y) override;
    int GetCharWidth(int code) override;

    // The cached record of a character, rendered on first use; null when its texture cannot be
    // made.
    const _GLYPH* GetGlyph(char16_t code) { return Glyph(code); }
    size_t GetGlyphCount() const { return m_glyphs.size(); }

private:
    _GLYPH* Glyph(char16_t code);
    // The glyph's picture with its outline of the given number of copies, made on first use;
    // null when the glyph's texture is not one plain texture the picture can be read from.
    const d3d9::OutlinedGlyph* Outlined(_GLYPH& glyph, int copies);
    void ClearGlyphs() { m_glyphs.clear(); }
    // The state of a successful creation (the GDI font is made).
    void Created(CD3D9* device, int height, bool antialias);

    CD3D9* m_device = nullptr;
    CQnFont m_gdiFont;
    bool m_antialias2 = false;
    std::unordered_map<char16_t, _GLYPH> m_glyphs;
};
