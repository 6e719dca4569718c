// The GDI font object the glyph renderer draws with, and the text helpers the font renderers
// share.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/CQnString.h"
#include "platform/font/Font.h"
#include "platform/font/FontTypes.h"

constexpr uint32_t CP_ACP = 0;  // the ANSI code page: 932 in this program
constexpr uint32_t kAnsiCodePage = 932;

class CQnFont {
public:
    CQnFont();
    virtual ~CQnFont();
    CQnFont(const CQnFont&) = delete;
    CQnFont& operator=(const CQnFont&) = delete;

    // `height` is the cell height in pixels.
    bool Create(const char* face, int height);
    bool CreateIndirect(const LOGFONTA* logFont);
    void Release();

    // The font (HFONT), null when none was created.
    const platform::Font* GetFont() const { return m_font.get(); }
    const CQnString& GetFaceName() const { return m_faceName; }
    int GetHeight() const { return m_height; }
    const LOGFONTA& GetLogFont() const { return m_logFont; }

private:
    std::unique_ptr<platform::Font> m_font;
    CQnString m_faceName;
    int m_height = 0;
    int m_width = 0;
    LOGFONTA m_logFont{};
};

// A UTF-16 copy of a zero-terminated string in `codePage` (CP_ACP or 932); null for another
// code page.
std::unique_ptr<char16_t[]> MultiByteToWideAlloc(const char* text, uint32_t codePage);
// The GDI character set of a code page, and of the ANSI code page.
uint8_t GetCharsetFromCodePage(uint32_t codePage);
uint8_t GetCharsetFromACP();
