// GDI font records and constants as the game uses them: logical fonts, text metrics, glyph
// metrics and the records of the font enumeration. Face names are CP932 bytes.
#pragma once

#include <cstdint>

constexpr int kLfFaceSize = 32;  // LF_FACESIZE: face name bytes with the terminator

// Character sets (lfCharSet, tmCharSet).
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t HANGUL_CHARSET = 129;
constexpr uint8_t GB2312_CHARSET = 134;
constexpr uint8_t CHINESEBIG5_CHARSET = 136;

// Qualities (lfQuality).
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;

// Weights (lfWeight, tmWeight); 0 means normal.
constexpr int32_t FW_DONTCARE = 0;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_SEMIBOLD = 600;
constexpr int32_t FW_BOLD = 700;

// lfPitchAndFamily.
constexpr uint8_t FIXED_PITCH = 0x01;
constexpr uint8_t VARIABLE_PITCH = 0x02;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means the face is NOT fixed pitch.
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;

// Font types handed to the enumeration callback.
constexpr uint32_t RASTER_FONTTYPE = 0x0001;
constexpr uint32_t TRUETYPE_FONTTYPE = 0x0004;

// GetGlyphOutline formats and its failure value.
constexpr uint32_t GGO_METRICS = 0;
constexpr uint32_t GGO_GRAY4_BITMAP = 5;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
constexpr int kGray4Levels = 16;  // GGO_GRAY4_BITMAP values run 0..16

struct LOGFONTA {
    int32_t lfHeight;  // < 0: character (em) height; > 0: cell height; 0: a default size
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[kLfFaceSize];
};

struct TEXTMETRICW {
    int32_t tmHeight;  // cell height = tmAscent + tmDescent
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;  // cell height - em height
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    char16_t tmFirstChar;
    char16_t tmLastChar;
    char16_t tmDefaultChar;
    char16_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
};

struct GLYPHMETRICS {
    uint32_t gmBlackBoxX;  // size of the inked box in pixels
    uint32_t gmBlackBoxY;
    struct {
        int32_t x;  // left edge of the box from the pen position
        int32_t y;  // top edge of the box above the baseline
    } gmptGlyphOrigin;
    int16_t gmCellIncX;  // advance
    int16_t gmCellIncY;
};

// Enumeration records: a logical font of the family and its text metrics.
struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    char elfFullName[64];
    char elfStyle[32];
    char elfScript[32];
};

struct NEWTEXTMETRICA {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    uint8_t tmFirstChar;
    uint8_t tmLastChar;
    uint8_t tmDefaultChar;
    uint8_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
    uint32_t ntmFlags;
    uint32_t ntmSizeEM;
    uint32_t ntmCellHeight;
    uint32_t ntmAvgWidth;
};

struct NEWTEXTMETRICEXA {
    NEWTEXTMETRICA ntmTm;
};

// Returns non-zero to go on with the enumeration.
using FONTENUMPROCA = int (*)(const ENUMLOGFONTEXA* font, const NEWTEXTMETRICEXA* metrics,
                              uint32_t type, intptr_t param);
