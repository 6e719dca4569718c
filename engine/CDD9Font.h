// Text drawing behind one interface. CDD9Font draws through a D3DX font; CDD9Font2 (derived)
// draws cached glyph textures. Colours given to Set*Color are GDI colours (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3dx/D3DXFont.h"

class CD3D9;

// Offsets of the outline copies in drawing order; level 1 uses the first 4, 2 the first 8,
// 3 all 12.
struct OutlineOffset {
    int dx;
    int dy;
};
inline constexpr OutlineOffset kOutlineOffsets[12] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                                      {0, -2},  {-2, 0}, {2, 0},  {0, 2}};
// Number of outline copies of a level; levels above 3 draw as 3.
int OutlineOffsetCount(int level);

class CDD9Font {
public:
    CDD9Font();
    virtual ~CDD9Font();
    CDD9Font(const CDD9Font&) = delete;
    CDD9Font& operator=(const CDD9Font&) = delete;

    virtual bool Create(CD3D9* device, const char* face, int height, bool antialias);
    virtual bool CreateIndirect(CD3D9* device, const LOGFONTA* logFont);
    virtual void Release();
    virtual void OnLostDevice();
    virtual bool OnResetDevice();
    virtual bool Restore(CD3D9* device);
    virtual void PushStyle();
    virtual void PopStyle();
    // Draws one line with its top-left at (x, y); returns the advance. length -1: up to the
    // terminator.
    virtual int DrawTextA(const char* text, int length, int x, int y);
    virtual int DrawTextW(const char16_t* text, int length, int x, int y);
    virtual void SetColor(uint32_t color);
    virtual void SetAlpha(int alpha);
    virtual void SetOutlineColor(uint32_t color);
    virtual void SetOutline(bool on, int level);
    virtual int GetCharWidth(int code);
    virtual int GetCharWidthA(const char* text, uint32_t codePage);
    virtual void SetFixedPitch(bool on, int pitch);
    virtual int GetFixedPitch();

    int GetLineHeight() const { return m_lineHeight; }
    int GetSpaceWidth() const { return m_spaceWidth; }
    int GetAlpha() const { return m_alpha; }
    uint32_t GetColor() const { return m_color; }
    uint32_t GetDrawColor() const { return m_drawColor; }
    uint32_t GetOutlineColor() const { return m_outlineColor; }
    bool GetOutline() const { return m_outline; }
    int GetOutlineLevel() const { return m_outlineLevel; }

protected:
    struct Style {
        int alpha;
        uint32_t color;
        uint32_t outlineColor;
        bool outline;
        bool fixedPitch;
        int pitch;
    };

    // Keeps `face` as the face of the last creation (at most 63 bytes).
    void SetFaceName(const char* face);
    // The recipe of a creation, kept for Restore.
    void Remember(const char* face, int height, bool antialias);
    // Takes the D3DX font when the creation succeeded and measures the blank.
    bool Adopt(HRESULT result, ID3DXFont* font, const char* face, int height);
    void UpdateDrawColor() { m_drawColor = static_cast<uint32_t>(m_alpha) << 24 | m_color; }

    std::unique_ptr<ID3DXFont, D3DXFontRelease> m_font;
    uint32_t m_drawColor = 0xFFFFFFFF;
    int m_charWidth = 0;
    int m_lineHeight = 0;
    int m_spaceWidth = 0;
    int m_alpha = 255;
    uint32_t m_color = 0x00FFFFFF;  // 0x00RRGGBB
    uint32_t m_outlineColor = 0x00FFFFFF;
    bool m_outline = false;
    int m_outlineLevel = 1;
    bool m_fixedPitch = false;
    int m_pitch = 0;
    Style m_savedStyle{};
    char m_faceName[64] = {};
    int m_height = 0;
    bool m_antialias = false;

private:
    // Draws the text in one colour into `rect` moved by (dx, dy).
    template <typename Char>
    int DrawLine(const Char* text, int length, int x, int y);
};
