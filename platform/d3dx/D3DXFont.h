// The D3DX font: text drawn as textured quads through the device, one texture per glyph, the
// glyphs rasterised by the font layer exactly as the glyph renderer's. Lines are never broken:
// every call draws one line at the rectangle's top-left (the program always asks for
// DT_SINGLELINE); the text is clipped to the rectangle unless DT_NOCLIP is given.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/font/Font.h"

constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_SINGLELINE = 0x20;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

// Drawing always goes through the font's own quads; a sprite is never passed.
class ID3DXSprite;

struct D3DXFONT_DESCA {
    int32_t Height;  // > 0: cell height; < 0: character height
    UINT Width;
    UINT Weight;
    UINT MipLevels;
    BOOL Italic;
    uint8_t CharSet;
    uint8_t OutputPrecision;
    uint8_t Quality;
    uint8_t PitchAndFamily;
    char FaceName[kLfFaceSize];
};

class ID3DXFont : public IUnknown {
public:
    ID3DXFont(IDirect3DDevice9* device, std::unique_ptr<platform::Font> font, bool antialias);
    ~ID3DXFont() override;

    // Glyph textures are dropped with the device and made again on use.
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    // Returns the line height, 0 when nothing was measured or drawn. With DT_CALCRECT the text
    // is only measured: the rectangle's right and bottom are set.
    int DrawTextA(ID3DXSprite* sprite, const char* text, int count, RECT* rect, DWORD format,
                  D3DCOLOR color);
    int DrawTextW(ID3DXSprite* sprite, const char16_t* text, int count, RECT* rect, DWORD format,
                  D3DCOLOR color);

    const platform::Font& GetFont() const { return *m_font; }

private:
    struct Glyph {
        IDirect3DTexture9* texture = nullptr;  // one reference, null for a blank
        int width = 0;
        int height = 0;
        int left = 0;  // box from the pen position
        int top = 0;   // box from the line's top
        int advance = 0;
    };

    const Glyph& GetGlyph(char16_t code);
    void ReleaseObjects();
    void DrawGlyph(const Glyph& glyph, int x, int y, const RECT& clip, D3DCOLOR color);

    IDirect3DDevice9* m_device;
    std::unique_ptr<platform::Font> m_font;
    bool m_antialias;
    std::unordered_map<char16_t, Glyph> m_glyphs;
};

struct D3DXFontRelease {
    void operator()(ID3DXFont* font) const {
        if (font) font->Release();
    }
};

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, int32_t height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, const char* faceName,
                        ID3DXFont** font);
HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc,
                                ID3DXFont** font);
