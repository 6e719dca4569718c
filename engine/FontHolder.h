// Owns one font renderer and chooses it: the D3DX font unless the glyph renderer is forced,
// falling back to the glyph renderer when the D3DX font cannot be made.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/CDD9Font.h"

class CD3D9;

class FontHolder {
public:
    FontHolder();
    ~FontHolder();
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;

    bool Create(CD3D9* device, const char* face, int height, bool antialias);
    void Destroy();

    void Release();
    bool Restore(CD3D9* device);
    int DrawText(const char* text, int length, int x, int y);
    void SetColor(uint32_t color);
    void SetAlpha(int alpha);
    void SetOutlineColor(uint32_t color);
    void SetOutline(bool on, int level);
    void PushStyle();
    void PopStyle();

    CDD9Font* GetFont() const { return m_font.get(); }
    int GetSize() const { return m_size; }

    bool m_forceGdi = false;  // always use the glyph renderer

private:
    std::unique_ptr<CDD9Font> m_font;
    int m_size = 0;
};
