// The glyph renderer: every character is rasterised once into a small texture of its cell and
// kept; text is drawn as one textured quad per character (plus one per outline copy).
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/CDD9Font.h"
#include "engine/CDD9Texture.h"
#include "engine/CQnFont.h"

class CDD9Font2 : public CDD9Font {
public:
    struct _GLYPH {
        int advance = 0;
        int cellWidth = 0;
        int cellHeight = 0;
        std::unique_ptr<CDD9Texture> texture;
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
    const _GLYPH* GetGlyph(char16_t code);
    size_t GetGlyphCount() const { return m_glyphs.size(); }

private:
    void ClearGlyphs() { m_glyphs.clear(); }
    // The state of a successful creation (the GDI font is made).
    void Created(CD3D9* device, int height, bool antialias);

    CD3D9* m_device = nullptr;
    CQnFont m_gdiFont;
    bool m_antialias2 = false;
    std::unordered_map<char16_t, _GLYPH> m_glyphs;
};
