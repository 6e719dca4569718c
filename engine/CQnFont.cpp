/*
 * Holds a platform font built from a face name and cell height or from a caller's LOGFONTA, and
 * keeps that record, the height and the face name for the getters. Create and CreateIndirect call
 * Release first, so a failed call leaves no font and zeroed fields. The free functions turn CP932
 * text into UTF-16 and code pages into GDI character sets.
 */
#include "engine/CQnFont.h"

#include <cstring>
#include <string>

#include "platform/Text.h"

CQnFont::CQnFont() = default;

CQnFont::~CQnFont() {
    Release();
}

bool CQnFont::Create(const char* face, int height) {
    Release();
    if (!face || height <= 0) return false;
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GetCharsetFromACP();
    lf.lfQuality = ANTIALIASED_QUALITY;
    // lf is zeroed, so copying at most kLfFaceSize - 1 bytes keeps its last byte as the terminator
    // even for a longer face.
    std::strncpy(lf.lfFaceName, face, kLfFaceSize - 1);
    m_font = platform::Font::Create(lf);
    if (!m_font) return false;
    m_logFont = lf;
    m_height = height;
    m_width = height;
    m_faceName = face;
    return true;
}

bool CQnFont::CreateIndirect(const LOGFONTA* logFont) {
    Release();
    if (!logFont) return false;
    m_font = platform::Font::Create(*logFont);
    if (!m_font) return false;
    m_logFont = *logFont;
    // The caller's face name may fill the array without a terminator, so the last byte is forced
    // to zero before m_faceName reads it.
    m_logFont.lfFaceName[kLfFaceSize - 1] = 0;
    m_height = logFont->lfHeight;
    m_width = logFont->lfHeight;
    m_faceName = m_logFont.lfFaceName;
    return true;
}

void CQnFont::Release() {
    m_font.reset();
    m_logFont = LOGFONTA{};
    m_height = 0;
    m_width = 0;
    m_faceName.Clear();
}

std::unique_ptr<char16_t[]> MultiByteToWideAlloc(const char* text, uint32_t codePage) {
    if (!text || (codePage != CP_ACP && codePage != kAnsiCodePage)) return nullptr;
    // CP932 lies wholly in the basic plane: one UTF-16 unit per character.
    std::u32string wide = platform::Cp932ToUtf32(text);
    auto out = std::make_unique<char16_t[]>(wide.size() + 1);
    for (size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<char16_t>(wide[i]);
    out[wide.size()] = 0;
    return out;
}

uint8_t GetCharsetFromCodePage(uint32_t codePage) {
    switch (codePage) {
        case 932:
            return SHIFTJIS_CHARSET;
        case 936:
            return GB2312_CHARSET;
        case 949:
            return HANGUL_CHARSET;
        case 950:
            return CHINESEBIG5_CHARSET;
        default:
            return DEFAULT_CHARSET;
    }
}

uint8_t GetCharsetFromACP() {
    return GetCharsetFromCodePage(kAnsiCodePage);
}
