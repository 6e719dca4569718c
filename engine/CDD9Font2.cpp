/*
 * Draws text from glyph textures built with GDI instead of through a D3DX font, keeping the style
 * state of CDD9Font. Glyph builds each character once on first use: it measures the cell, writes
 * the GGO_GRAY4_BITMAP coverage into an A4R4G4B4 texture as white with coverage as alpha, and
 * caches it by code. DrawTextW walks the characters and tints each glyph with the outline colour
 * for the offset copies and then the text colour, or hands the device one outlined glyph when
 * Outlined can build it. DrawTextA converts to UTF-16 and goes through DrawTextW; OnResetDevice
 * empties the cache so glyphs are rebuilt on the next draw.
 */
#include "engine/CDD9Font2.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/CD3D9.h"
#include "engine/CDD9Surface.h"
#include "engine/CDD9Texture.h"
#include "platform/d3d9/IDirect3DDevice9.h"

namespace {

// A4R4G4B4 glyph pixels: white with the coverage as alpha, or opaque white.
constexpr uint16_t kWhiteRgb = 0x0FFF;
constexpr uint16_t kOpaqueWhite = 0xFFFF;
// GGO_GRAY4_BITMAP gives levels 0 to 16, so half coverage or more becomes fully opaque.
constexpr int kOpaqueLevel = 8;  // without antialias, levels from here on are ink

}  // namespace

CDD9Font2::CDD9Font2() = default;

CDD9Font2::~CDD9Font2() {
    m_gdiFont.Release();
    ClearGlyphs();
    CDD9Font2::Release();
}

bool CDD9Font2::Create(CD3D9* device, const char* face, int height, bool antialias) {
    // Only the face is checked; the device is stored as given, and the face is recorded even when
    // GDI creation fails.
    if (!face) return false;
    SetFaceName(face);
    m_gdiFont.Release();
    if (!m_gdiFont.Create(face, height)) return false;
    Created(device, height, antialias);
    return true;
}

void CDD9Font2::Created(CD3D9* device, int height, bool antialias) {
    m_lineHeight = height;
    m_height = height;
    // Half the height, unlike CDD9Font; m_antialias2 keeps the flag for glyph building and
    // Restore.
    m_charWidth = height / 2;
    m_device = device;
    m_antialias = antialias;
    m_antialias2 = antialias;
    m_pitch = height;
}

bool CDD9Font2::CreateIndirect(CD3D9* device, const LOGFONTA* logFont) {
    if (!logFont) return false;
    m_gdiFont.Release();
    if (!m_gdiFont.CreateIndirect(logFont)) return false;
    SetFaceName(m_gdiFont.GetLogFont().lfFaceName);
    // The height comes from the GDI metrics, and fonts made this way are always antialiased.
    Created(device, m_gdiFont.GetFont()->GetTextMetrics().tmHeight, true);
    return true;
}

void CDD9Font2::Release() {
    m_gdiFont.Release();
    ClearGlyphs();
    CDD9Font::Release();
}

void CDD9Font2::OnLostDevice() {}

bool CDD9Font2::OnResetDevice() {
    ClearGlyphs();
    return true;
}

bool CDD9Font2::Restore(CD3D9* device) {
    // Nothing was ever created; unlike CDD9Font this counts as success.
    if (m_height == 0) return true;
    char face[sizeof(m_faceName)];
    // Local copy because Create copies the face into m_faceName.
    std::memcpy(face, m_faceName, sizeof(face));
    return Create(device, face, m_height, m_antialias2);
}

CDD9Font2::_GLYPH* CDD9Font2::Glyph(char16_t code) {
    if (auto it = m_glyphs.find(code); it != m_glyphs.end()) return &it->second;
    const platform::Font* font = m_gdiFont.GetFont();
    _GLYPH glyph;
    glyph.texture = std::make_unique<CDD9Texture>();
    if (!font) {
        // No font to measure with: the character draws as nothing and does not advance.
        return &m_glyphs.emplace(code, std::move(glyph)).first->second;
    }
    int32_t cx = 0, cy = 0;
    font->GetTextExtentPoint32(&code, 1, &cx, &cy);
    glyph.cellWidth = cx;
    glyph.cellHeight = cy;

    // Glyph textures always live in the managed pool, whatever the device's choice.
    if (!m_device) return nullptr;
    const bool managed = m_device->m_managedPool;
    // The flag is put back at once, so other textures still follow the device's own choice.
    m_device->m_managedPool = true;
    bool created = glyph.texture->Create(m_device, cx, cy, false, false, D3DFMT_A4R4G4B4);
    m_device->m_managedPool = managed;
    if (!created) return nullptr;

    GLYPHMETRICS gm{};
    // A first call with no buffer returns the size needed; 0 or GDI_ERROR skips the bitmap, but
    // the advance is still taken.
    const uint32_t size = font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
    if (size != GDI_ERROR && size > 0) {
        std::vector<uint8_t> bits(size);
        CDD9Surface surface;
        if (font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, size, bits.data()) == size &&
            glyph.texture->GetSurface(surface)) {
            // Cleared to transparent so pixels outside the black box show nothing.
            surface.Fill(0, 0);
            if (surface.Lock(nullptr, 0)) {
                const int ascent = font->GetTextMetrics().tmAscent;
                // GDI pads each bitmap row to 4 bytes: a black box 5 wide has rows of 8.
                const int pitch = static_cast<int>((gm.gmBlackBoxX + 3) & ~3u);
                for (int r = 0; r < static_cast<int>(gm.gmBlackBoxY); ++r) {
                    // gmptGlyphOrigin.y is the box top above the baseline, so ascent 13 and origin
                    // 10 put its first row at cell row 3; rows and columns outside the cell are
                    // clipped.
                    const int ty = ascent - gm.gmptGlyphOrigin.y + r;
                    if (ty < 0 || ty >= cy) continue;
                    auto* row = reinterpret_cast<uint16_t*>(
                        static_cast<uint8_t*>(surface.m_lockBits) + ty * surface.m_lockPitch);
                    for (int c = 0; c < static_cast<int>(gm.gmBlackBoxX); ++c) {
                        const int g = bits[r * pitch + c];
                        const int tx = gm.gmptGlyphOrigin.x + c;
                        if (g == 0 || tx < 0 || tx >= cx) continue;
                        if (m_antialias2) {
                            // Level 16 is capped at 15 to fit 4 bits: 16 gives 0xFFFF and 8 gives
                            // 0x8FFF; the white lets the tint set the colour.
                            row[tx] = static_cast<uint16_t>(std::min(g, 15) << 12 | kWhiteRgb);
                        } else if (g >= kOpaqueLevel) {
                            row[tx] = kOpaqueWhite;
                        }
                    }
                }
                surface.Unlock();
            }
            surface.Detach();
        }
    }
    // GDI's character width, which can differ from the cell width of the texture.
    glyph.advance = font->GetCharWidth32(code);
    return &m_glyphs.emplace(code, std::move(glyph)).first->second;
}

const d3d9::OutlinedGlyph* CDD9Font2::Outlined(_GLYPH& glyph, int copies) {
    // Slot by copy count: 4, 8 and 12 copies use slots 0, 1 and 2.
    std::unique_ptr<d3d9::OutlinedGlyph>& outlined = glyph.outlined[copies / 4 - 1];
    if (!outlined) {
        const std::vector<CDD9Texture::_TILE>& tiles = glyph.texture->m_tiles;
        // Only a single colour tile without an alpha tile qualifies; otherwise the caller draws
        // the copies one by one and this check repeats on each draw.
        if (tiles.size() != 1 || !tiles[0].color || tiles[0].alpha) {
            return nullptr;
        }
        d3d9::OutlinedGlyph::Offset offsets[12];
        for (int k = 0; k < copies; ++k) {
            offsets[k] = {kOutlineOffsets[k].dx, kOutlineOffsets[k].dy};
        }
        // A character draws the rows of its cell down to the line height.
        outlined = std::make_unique<d3d9::OutlinedGlyph>(tiles[0].color->Level(), glyph.cellWidth,
                                                         std::min(glyph.cellHeight, m_lineHeight),
                                                         offsets, copies);
    }
    // An invalid result stays cached, so it is not rebuilt and the slow path is used from then on.
    return outlined->IsValid() ? outlined.get() : nullptr;
}

int CDD9Font2::DrawTextW(const char16_t* text, int length, int x, int y) {
    if (!text) return 0;
    if (length == -1) {
        length = 0;
        while (text[length]) ++length;
    }
    if (length < 1) return 0;
    const int alpha = std::clamp(m_alpha, 0, 255);
    const int outlines = m_outline ? OutlineOffsetCount(m_outlineLevel) : 0;
    int total = 0;
    // Stops at a zero character even when length runs further.
    for (int i = 0; i < length && text[i]; ++i) {
        _GLYPH* glyph = Glyph(text[i]);
        if (!glyph || !glyph->texture) continue;
        // Codes below 128 take half the pitch: pitch 16 gives 8 for 'A' and 16 for U+3042.
        const int advance = m_fixedPitch ? (text[i] < 128 ? m_pitch / 2 : m_pitch) : glyph->advance;
        // Counted even when nothing can be drawn, so the return value is the line width either
        // way.
        total += advance;
        const bool drawable = m_device && m_device->m_device;
        if (const d3d9::OutlinedGlyph* outlined =
                outlines && drawable ? Outlined(*glyph, outlines) : nullptr) {
            m_device->m_device->DrawOutlinedGlyph(*outlined, x, y, m_outlineColor & 0xFFFFFF,
                                                  m_color & 0xFFFFFF, static_cast<DWORD>(alpha));
            x += advance;
            continue;
        }
        CDD9Texture& texture = *glyph->texture;
        // Source and destination have the same size, so the glyph is drawn unscaled and cut at the
        // line height.
        const RECT source{0, 0, glyph->cellWidth, m_lineHeight};
        RECT dest{x, y, x + glyph->cellWidth, y + m_lineHeight};
        texture.m_alpha = alpha;
        texture.SetTint(255);
        // The copies take the outline colour through the tint and are drawn first, at the same
        // alpha as the text.
        if (outlines) {
            texture.SetTintColor(m_outlineColor >> 16 & 0xFF, m_outlineColor >> 8 & 0xFF,
                                 m_outlineColor & 0xFF);
            for (int k = 0; k < outlines; ++k) {
                const RECT moved{
                    dest.left + kOutlineOffsets[k].dx, dest.top + kOutlineOffsets[k].dy,
                    dest.right + kOutlineOffsets[k].dx, dest.bottom + kOutlineOffsets[k].dy};
                texture.Draw(&moved, &source, true);
            }
        }
        texture.SetTintColor(m_color >> 16 & 0xFF, m_color >> 8 & 0xFF, m_color & 0xFF);
        texture.Draw(&dest, &source, true);
        x += advance;
    }
    return total;
}

int CDD9Font2::DrawTextA(const char* text, int length, int x, int y) {
    if (!text) return 0;
    // Never past the terminator, whatever length the caller gives.
    const size_t bytes = length == -1 ? std::strlen(text)
                         : length < 0 ? 0
                                      : strnlen(text, static_cast<size_t>(length));
    // The copy supplies the terminator that c_str hands to the conversion.
    const std::string copy(text, bytes);
    auto wide = MultiByteToWideAlloc(copy.c_str(), CP_ACP);
    if (!wide) return 0;
    // Counted from the converted text, whose length can differ from the byte count.
    return DrawTextW(wide.get(), static_cast<int>(std::char_traits<char16_t>::length(wide.get())),
                     x, y);
}

int CDD9Font2::GetCharWidth(int code) {
    const platform::Font* font = m_gdiFont.GetFont();
    if (!font) return 0;
    // Codes above 0xFFFF wrap into 16 bits; the result is GDI's extent width, or 0 without a font.
    const char16_t c = static_cast<char16_t>(code);
    int32_t cx = 0;
    font->GetTextExtentPoint32(&c, 1, &cx, nullptr);
    return cx;
}
