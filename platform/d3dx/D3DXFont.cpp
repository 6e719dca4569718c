/*
 * Draws single lines of text on a Direct3D 9 device as cached, textured quads. GetGlyph rasterises
 * a character once through the font object into a grey-level outline bitmap and turns it into a
 * white A8R8G8B8 texture whose alpha carries the coverage, then caches it by code unit. DrawTextW
 * sets up alpha-blended fixed-function state, walks the text while advancing a pen, and has
 * DrawGlyph emit one clipped, pretransformed quad per glyph. DrawTextA converts CP932 bytes to
 * UTF-16 first. Each cache entry holds at most one texture reference, and the cache is emptied on
 * device loss and on destruction.
 */
#include "platform/d3dx/D3DXFont.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

// Pretransformed vertex with a screen position and rhw of 1, the text colour as diffuse, and a
// texture coordinate into the glyph, laid out field for field as kFontFvf describes.
struct FontVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kFontFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kOpaqueLevel = 8;  // without antialias, grey levels from here on are ink

// `count` characters (all for a negative count), never past the terminator.
int TextLength(const char16_t* text, int count) {
    int n = 0;
    while ((count < 0 || n < count) && text[n]) ++n;
    return n;
}

}  // namespace

// The font takes its own device reference, released in the destructor, so the device stays alive
// as long as any glyph texture made from it.
ID3DXFont::ID3DXFont(IDirect3DDevice9* device, std::unique_ptr<platform::Font> font, bool antialias)
    : m_device(device), m_font(std::move(font)), m_antialias(antialias) {
    m_device->AddRef();
}

// Glyph textures are released before the device reference they were created from.
ID3DXFont::~ID3DXFont() {
    ReleaseObjects();
    m_device->Release();
}

// Blank glyphs hold a null texture and are skipped; every other entry gives back its single
// reference.
void ID3DXFont::ReleaseObjects() {
    for (auto& [code, glyph] : m_glyphs) {
        if (glyph.texture) glyph.texture->Release();
    }
    m_glyphs.clear();
}

HRESULT ID3DXFont::OnLostDevice() {
    ReleaseObjects();
    return D3D_OK;
}

// Nothing is rebuilt here: the emptied cache refills lazily in GetGlyph on the next draw.
HRESULT ID3DXFont::OnResetDevice() {
    return D3D_OK;
}

// Returns the cached entry, building it on first use. Callers may keep the reference across later
// inserts because unordered_map never moves its elements.
const ID3DXFont::Glyph& ID3DXFont::GetGlyph(char16_t code) {
    if (auto it = m_glyphs.find(code); it != m_glyphs.end()) return it->second;
    Glyph glyph;
    GLYPHMETRICS gm{};
    // With a zero size and a null buffer the call only reports the bitmap size. GDI_ERROR or 0
    // (for example a blank such as a space) leaves an untextured glyph that still carries its
    // advance.
    const uint32_t size = m_font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
    glyph.advance = m_font->GetCharWidth32(code);
    std::vector<uint8_t> bits(size == GDI_ERROR ? 0 : size);
    if (!bits.empty() &&
        m_font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, size, bits.data()) == size &&
        SUCCEEDED(m_device->CreateTexture(gm.gmBlackBoxX, gm.gmBlackBoxY, 1, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, &glyph.texture, nullptr))) {
        glyph.width = static_cast<int>(gm.gmBlackBoxX);
        glyph.height = static_cast<int>(gm.gmBlackBoxY);
        glyph.left = gm.gmptGlyphOrigin.x;
        // top is measured down from the line's top as the ascent minus the origin's height above
        // the baseline; for example, ascent 14 and origin y 10 put the box 4 pixels down.
        glyph.top = m_font->GetTextMetrics().tmAscent - gm.gmptGlyphOrigin.y;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(glyph.texture->LockRect(0, &locked, nullptr, 0))) {
            // Rows of the grey bitmap are padded to 4 bytes, so a 5-pixel-wide glyph uses 8 bytes
            // per row. The texture's row step comes separately from locked.Pitch.
            const int pitch = (glyph.width + 3) & ~3;
            for (int r = 0; r < glyph.height; ++r) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                        r * locked.Pitch);
                for (int c = 0; c < glyph.width; ++c) {
                    const int g = bits[r * pitch + c];
                    // Antialiased coverage g in 0..kGray4Levels is scaled to 0..255 with rounding;
                    // otherwise it becomes 0 or 255, split at kOpaqueLevel.
                    const uint32_t alpha = m_antialias ? (g * 255 + kGray4Levels / 2) / kGray4Levels
                                           : g >= kOpaqueLevel ? 255u
                                                               : 0u;
                    // Colour is white so that modulating by the diffuse colour yields exactly the
                    // text colour, while alpha gives the coverage.
                    row[c] = alpha << 24 | 0xFFFFFF;
                }
            }
            glyph.texture->UnlockRect(0);
        }
    } else if (glyph.texture) {
        glyph.texture->Release();
        glyph.texture = nullptr;
    }
    // Blank and failed glyphs are cached too, so their outline is not queried again.
    return m_glyphs.emplace(code, glyph).first->second;
}

// Draws one glyph box at pen x and line top y, cut to clip. Texture coordinates shrink with the
// cut so the visible part is not stretched: a box starting at 10 with width 8 and clip.left 12
// starts at x0 = 12 with u0 = 2/8 = 0.25.
void ID3DXFont::DrawGlyph(const Glyph& glyph, int x, int y, const RECT& clip, D3DCOLOR color) {
    int left = x + glyph.left;
    int top = y + glyph.top;
    const int x0 = std::max(left, clip.left);
    const int y0 = std::max(top, clip.top);
    const int x1 = std::min(left + glyph.width, clip.right);
    const int y1 = std::min(top + glyph.height, clip.bottom);
    // A box wholly outside the clip draws nothing.
    if (x0 >= x1 || y0 >= y1) return;
    const float w = static_cast<float>(glyph.width);
    const float h = static_cast<float>(glyph.height);
    const float u0 = static_cast<float>(x0 - left) / w;
    const float u1 = static_cast<float>(x1 - left) / w;
    const float v0 = static_cast<float>(y0 - top) / h;
    const float v1 = static_cast<float>(y1 - top) / h;
    // Corners move back by half a pixel so that Direct3D 9 texel centres line up with pixel
    // centres, and each point-sampled texel covers exactly one pixel.
    const float fx0 = static_cast<float>(x0) - 0.5f, fx1 = static_cast<float>(x1) - 0.5f;
    const float fy0 = static_cast<float>(y0) - 0.5f, fy1 = static_cast<float>(y1) - 0.5f;
    const FontVertex quad[4] = {{fx0, fy0, 1.0f, 1.0f, color, u0, v0},
                                {fx1, fy0, 1.0f, 1.0f, color, u1, v0},
                                {fx0, fy1, 1.0f, 1.0f, color, u0, v1},
                                {fx1, fy1, 1.0f, 1.0f, color, u1, v1}};
    m_device->SetTexture(0, glyph.texture);
    m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FontVertex));
}

int ID3DXFont::DrawTextW(ID3DXSprite*, const char16_t* text, int count, RECT* rect, DWORD format,
                         D3DCOLOR color) {
    if (!text || !rect) return 0;
    // A negative count reads up to the terminator.
    const int length = TextLength(text, count);
    if (length == 0) return 0;
    // Every call covers one line, so the font's full height is both the measured height and the
    // return value.
    const int lineHeight = m_font->GetTextMetrics().tmHeight;
    if (format & DT_CALCRECT) {
        // The cached glyphs' advances: the same sum as the font's text extent.
        int width = 0;
        for (int i = 0; i < length; ++i) width += GetGlyph(text[i]).advance;
        rect->right = rect->left + width;
        rect->bottom = rect->top + lineHeight;
        return lineHeight;
    }
    // State is set in full on every draw because other rendering may have changed it. Stage 0
    // multiplies the white glyph texture by the diffuse colour, blending uses the resulting alpha,
    // and point sampling with clamping keeps the texels exact.
    m_device->SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    m_device->SetFVF(kFontFvf);

    // With DT_NOCLIP the clip spans half the int range on each side: it cuts nothing, yet
    // coordinates plus glyph sizes cannot overflow.
    const RECT clip = (format & DT_NOCLIP)
                          ? RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}
                          : *rect;
    int pen = rect->left;
    for (int i = 0; i < length; ++i) {
        const Glyph& glyph = GetGlyph(text[i]);
        // Blank glyphs draw nothing but still move the pen by their advance.
        if (glyph.texture) DrawGlyph(glyph, pen, rect->top, clip, color);
        pen += glyph.advance;
    }
    // The last glyph texture is unbound so that later drawing does not sample it.
    m_device->SetTexture(0, nullptr);
    return lineHeight;
}

int ID3DXFont::DrawTextA(ID3DXSprite* sprite, const char* text, int count, RECT* rect, DWORD format,
                         D3DCOLOR color) {
    if (!text) return 0;
    // A non-negative count is also cut at the first NUL byte within it.
    std::string_view bytes(text, count < 0 ? std::strlen(text) : strnlen(text, count));
    // The text goes through UTF-32, and each code point is then narrowed to one UTF-16 unit.
    std::u32string wide = platform::Cp932ToUtf32(bytes);
    // CP932 lies wholly in the basic plane.
    std::u16string units(wide.begin(), wide.end());
    return DrawTextW(sprite, units.c_str(), static_cast<int>(units.size()), rect, format, color);
}

HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc,
                                ID3DXFont** font) {
    // The output is cleared first, so the E_FAIL path below leaves it null.
    if (!device || !desc || !font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    LOGFONTA lf{};
    lf.lfHeight = desc->Height;
    lf.lfWidth = static_cast<int32_t>(desc->Width);
    lf.lfWeight = static_cast<int32_t>(desc->Weight);
    lf.lfItalic = desc->Italic ? 1 : 0;
    lf.lfCharSet = desc->CharSet;
    lf.lfOutPrecision = desc->OutputPrecision;
    lf.lfQuality = desc->Quality;
    lf.lfPitchAndFamily = desc->PitchAndFamily;
    // The face name is copied whole and then terminated, so an unterminated name is cut to
    // kLfFaceSize - 1 characters.
    std::memcpy(lf.lfFaceName, desc->FaceName, kLfFaceSize);
    lf.lfFaceName[kLfFaceSize - 1] = 0;
    auto gdiFont = platform::Font::Create(lf);
    if (!gdiFont) return E_FAIL;
    *font = new ID3DXFont(device, std::move(gdiFont), desc->Quality != NONANTIALIASED_QUALITY);
    return D3D_OK;
}

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, int32_t height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, const char* faceName,
                        ID3DXFont** font) {
    if (!faceName) return D3DERR_INVALIDCALL;
    D3DXFONT_DESCA desc{};
    desc.Height = height;
    desc.Width = width;
    desc.Weight = weight;
    desc.MipLevels = mipLevels;
    desc.Italic = italic;
    desc.CharSet = static_cast<uint8_t>(charSet);
    desc.OutputPrecision = static_cast<uint8_t>(outputPrecision);
    desc.Quality = static_cast<uint8_t>(quality);
    desc.PitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    // desc starts zeroed and at most kLfFaceSize - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(desc.FaceName, faceName, kLfFaceSize - 1);
    return D3DXCreateFontIndirectA(device, &desc, font);
}
