/*
 * Draws single lines of text through a D3DX font and holds the style state (colour, alpha,
 * outline, fixed pitch) that CDD9Font2 shares. Create and CreateIndirect first Release any old
 * font, then Remember the recipe and Adopt the D3DX result, so Restore can rebuild the same font
 * after a device reset. Colours arrive as GDI 0x00BBGGRR, are kept as 0x00RRGGBB, and
 * UpdateDrawColor adds the alpha to form the ARGB used for drawing. DrawLine measures with
 * DT_CALCRECT, draws any outline copies, then the text on top, and returns the measured width.
 */
#include "engine/CDD9Font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/CD3D9.h"
#include "engine/CQnFont.h"
#include "platform/font/Font.h"

namespace {

// GDI colour 0x00BBGGRR to 0x00RRGGBB.
uint32_t SwapRedBlue(uint32_t color) {
    // Example: 0x00112233 gives 0x00332211; any high byte of the input is dropped.
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// The characters to draw: `length` of them (all for a negative length), never past the
// terminator.
template <typename Char>
int TextLength(const Char* text, int length) {
    // Stops at whichever comes first, so "ab" with length 5 gives 2.
    int n = 0;
    while ((length < 0 || n < length) && text[n]) ++n;
    return n;
}

// Width of a blank as GDI measures it for the face at this character height; half the height
// when the face cannot be made.
int MeasureSpace(const char* face, int height) {
    LOGFONTA lf{};
    // A negative lfHeight asks GDI to match the character height, not the cell height.
    lf.lfHeight = -height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strncpy(lf.lfFaceName, face, kLfFaceSize - 1);
    auto font = platform::Font::Create(lf);
    // If the face cannot be made, a height of 16 gives 8.
    return font ? font->GetCharWidth32(U' ') : height / 2;
}

int DrawD3DX(ID3DXFont* font, const char* text, int length, RECT* rect, DWORD format,
             D3DCOLOR color) {
    return font->DrawTextA(nullptr, text, length, rect, format, color);
}
int DrawD3DX(ID3DXFont* font, const char16_t* text, int length, RECT* rect, DWORD format,
             D3DCOLOR color) {
    return font->DrawTextW(nullptr, text, length, rect, format, color);
}

}  // namespace

// Example: level 2 gives 8 copies, level 7 gives 12, and a negative level gives none.
int OutlineOffsetCount(int level) {
    return std::clamp(level, 0, 3) * 4;
}

CDD9Font::CDD9Font() = default;

CDD9Font::~CDD9Font() {
    CDD9Font::Release();
}

void CDD9Font::SetFaceName(const char* face) {
    // strncpy leaves a 63-byte or longer source unterminated, so the last byte is set explicitly.
    std::strncpy(m_faceName, face, sizeof(m_faceName) - 1);
    m_faceName[sizeof(m_faceName) - 1] = 0;
}

void CDD9Font::Remember(const char* face, int height, bool antialias) {
    m_charWidth = m_lineHeight = height;
    SetFaceName(face);
    m_height = height;
    m_antialias = antialias;
}

bool CDD9Font::Adopt(HRESULT result, ID3DXFont* font, const char* face, int height) {
    // On failure m_font ends up empty, so every draw returns 0 until a creation succeeds.
    m_font.reset(SUCCEEDED(result) ? font : nullptr);
    m_spaceWidth = MeasureSpace(face, height);
    m_pitch = height;
    return SUCCEEDED(result);
}

bool CDD9Font::Create(CD3D9* device, const char* face, int height, bool antialias) {
    // Bad arguments return before Release, so the current font stays usable.
    if (!device || !face || !height) return false;
    // From here a failure leaves no font but keeps the new recipe, so Restore retries it.
    Release();
    Remember(face, height, antialias);
    const DWORD quality = antialias ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    ID3DXFont* font = nullptr;
    // Width 0 leaves the width to D3DX; on failure one retry passes half the height, 8 for 16.
    HRESULT hr = D3DXCreateFontA(device->m_device, height, 0, FW_NORMAL, 1, false, DEFAULT_CHARSET,
                                 0, quality, 0, face, &font);
    if (FAILED(hr)) {
        hr = D3DXCreateFontA(device->m_device, height, height / 2, FW_NORMAL, 1, false,
                             DEFAULT_CHARSET, 0, quality, 0, face, &font);
    }
    return Adopt(hr, font, face, height);
}

bool CDD9Font::CreateIndirect(CD3D9* device, const LOGFONTA* logFont) {
    if (!device || !logFont || !logFont->lfHeight) return false;
    Release();
    char face[kLfFaceSize];
    std::memcpy(face, logFont->lfFaceName, kLfFaceSize);
    face[kLfFaceSize - 1] = 0;
    // Kept positive for the recipe and the blank measurement; D3DX gets the signed lfHeight as
    // given.
    const int height = std::abs(logFont->lfHeight);
    Remember(face, height, logFont->lfQuality != NONANTIALIASED_QUALITY);
    ID3DXFont* font = nullptr;
    HRESULT hr = D3DXCreateFontA(
        device->m_device, logFont->lfHeight, static_cast<UINT>(std::max(0, logFont->lfWidth)),
        static_cast<UINT>(logFont->lfWeight), 1, logFont->lfItalic, logFont->lfCharSet,
        logFont->lfOutPrecision, logFont->lfQuality, logFont->lfPitchAndFamily, face, &font);
    return Adopt(hr, font, face, height);
}

void CDD9Font::Release() {
    // m_height and the face stay, so Restore still works after Release; the draw colour becomes
    // opaque white until SetColor, SetAlpha or PopStyle.
    m_font.reset();
    m_charWidth = 0;
    m_lineHeight = 0;
    m_drawColor = 0xFFFFFFFF;
}

void CDD9Font::OnLostDevice() {
    if (m_font) m_font->OnLostDevice();
}

bool CDD9Font::OnResetDevice() {
    return m_font && SUCCEEDED(m_font->OnResetDevice());
}

bool CDD9Font::Restore(CD3D9* device) {
    if (m_height == 0) return false;
    char face[sizeof(m_faceName)];
    // Create copies the face into m_faceName, so passing m_faceName itself would overlap source
    // and destination.
    std::memcpy(face, m_faceName, sizeof(face));
    return Create(device, face, m_height, m_antialias);
}

void CDD9Font::PushStyle() {
    // One slot only: a second push overwrites the first, and the outline level is not saved.
    m_savedStyle = {m_alpha, m_color, m_outlineColor, m_outline, m_fixedPitch, m_pitch};
}

void CDD9Font::PopStyle() {
    m_alpha = m_savedStyle.alpha;
    m_color = m_savedStyle.color;
    m_outlineColor = m_savedStyle.outlineColor;
    m_outline = m_savedStyle.outline;
    m_fixedPitch = m_savedStyle.fixedPitch;
    m_pitch = m_savedStyle.pitch;
    UpdateDrawColor();
}

template <typename Char>
int CDD9Font::DrawLine(const Char* text, int length, int x, int y) {
    if (!m_font || !text) return 0;
    const int count = TextLength(text, length);
    // Blanks alone are not drawn: 3 blanks at a blank width of 4 advance 12.
    if (count > 0 && text[0] == ' ' &&
        std::all_of(text, text + count, [](Char c) { return c == ' '; })) {
        return count * m_spaceWidth;
    }
    // One pixel wide at first; DT_CALCRECT widens it to fit without drawing, and a zero result
    // gives advance 0.
    RECT rect{x, y, x + 1, y + m_lineHeight};
    if (DrawD3DX(m_font.get(), text, count, &rect, DT_CALCRECT | DT_SINGLELINE, m_drawColor) == 0) {
        return 0;
    }
    // The copies come first so the main text lands on top of them.
    if (m_outline) {
        for (int i = 0; i < OutlineOffsetCount(m_outlineLevel); ++i) {
            RECT moved{rect.left + kOutlineOffsets[i].dx, rect.top + kOutlineOffsets[i].dy,
                       rect.right + kOutlineOffsets[i].dx, rect.bottom + kOutlineOffsets[i].dy};
            DrawD3DX(m_font.get(), text, count, &moved, DT_SINGLELINE, m_outlineColor);
        }
    }
    DrawD3DX(m_font.get(), text, count, &rect, DT_SINGLELINE, m_drawColor);
    return rect.right - rect.left;
}

int CDD9Font::DrawTextA(const char* text, int length, int x, int y) {
    return DrawLine(text, length, x, y);
}

int CDD9Font::DrawTextW(const char16_t* text, int length, int x, int y) {
    return DrawLine(text, length, x, y);
}

void CDD9Font::SetColor(uint32_t color) {
    m_color = SwapRedBlue(color);
    UpdateDrawColor();
}

void CDD9Font::SetAlpha(int alpha) {
    m_alpha = std::clamp(alpha, 0, 255);
    UpdateDrawColor();
}

void CDD9Font::SetOutlineColor(uint32_t color) {
    // Always opaque, whatever m_alpha; the draw colour is not touched.
    m_outlineColor = 0xFF000000 | SwapRedBlue(color);
}

void CDD9Font::SetOutline(bool on, int level) {
    m_outline = on;
    // A negative level becomes 0, which draws no copies even with the outline on.
    m_outlineLevel = std::max(level, 0);
}

int CDD9Font::GetCharWidth(int code) {
    // At height 16, 'A' gives 8 and U+3042 gives 16.
    return code < 256 ? m_charWidth / 2 : m_charWidth;
}

int CDD9Font::GetCharWidthA(const char* text, uint32_t codePage) {
    auto wide = MultiByteToWideAlloc(text, codePage);
    // Only the first wide character counts; a failed conversion measures code 0, so half width.
    return GetCharWidth(wide ? wide[0] : 0);
}

void CDD9Font::SetFixedPitch(bool on, int pitch) {
    m_fixedPitch = on;
    m_pitch = pitch;
}

int CDD9Font::GetFixedPitch() {
    return m_fixedPitch ? m_pitch : 0;
}
