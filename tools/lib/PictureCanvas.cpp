/*
 * A drawing surface of RGBA bytes for making demo pictures. Fill, Gradient, Frame, Disc and Text
 * all draw through Blend, which composites a colour over a pixel with a given coverage. The Encode
 * methods turn the finished bytes into KG, a 24-bit BMP or a one-image 32-bit cursor. Blend skips
 * pixels outside the canvas, so shapes may lie partly off it.
 */
#include "tools/lib/PictureCanvas.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "engine/ByteWriter.h"
#include "platform/Text.h"
#include "platform/font/Font.h"
#include "tools/lib/KgEncoder.h"

namespace tools {
namespace {

uint8_t Channel(Argb c, int shift) {
    return static_cast<uint8_t>((c >> shift) & 0xFF);
}

// Each of the four channels, alpha included, moves from a to b by t/range and is truncated:
// Mix(0xFF000000, 0xFFFFFFFF, 1, 2) gives 0xFF7F7F7F. A range of 0 counts as 1.
Argb Mix(Argb a, Argb b, int t, int range) {
    Argb out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int va = Channel(a, shift);
        const int vb = Channel(b, shift);
        out |= static_cast<Argb>(va + (vb - va) * t / std::max(range, 1)) << shift;
    }
    return out;
}

std::unique_ptr<platform::Font> OpenFont(int size) {
    LOGFONTA lf{};
    // A negative height asks for a character height of `size` pixels.
    lf.lfHeight = -size;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // An unknown face becomes the installed Japanese sans-serif family.
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Gothic");
    return platform::Font::Create(lf);
}

std::u32string ToUtf32(std::string_view utf8) {
    return platform::Cp932ToUtf32(platform::Utf8ToCp932(utf8));
}

}  // namespace

PictureCanvas::PictureCanvas(int width, int height)
    : m_width(std::max(width, 1)),
      m_height(std::max(height, 1)),
      m_rgba(static_cast<size_t>(m_width) * m_height * 4, 0) {}

void PictureCanvas::Fill(int x, int y, int w, int h, Argb colour) {
    Gradient(x, y, w, h, colour, colour, true);
}

void PictureCanvas::Gradient(int x, int y, int w, int h, Argb from, Argb to, bool vertical) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, m_width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, m_height);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            Blend(px, py, vertical ? Mix(from, to, py - y, h - 1) : Mix(from, to, px - x, w - 1),
                  255);
}

void PictureCanvas::Blend(int x, int y, Argb colour, int coverage) {
    // coverage (0–255) scales the colour's alpha; 0 or less draws nothing.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0) return;
    uint8_t* p = &m_rgba[(static_cast<size_t>(y) * m_width + x) * 4];
    // Weights in units of 1/255^3, so that the two add up to the new alpha exactly and every
    // channel stays a weighted mean of two values in 0-255.
    constexpr int64_t kOpaque = 255 * 255;
    // cover is alpha × coverage out of 255²; the pixel below keeps the share its alpha leaves
    // uncovered. Alpha 128 at full coverage over a transparent pixel gives the colour's RGB and
    // alpha (128·255·255 + 32512) / 65025 = 128.
    const int64_t cover = int64_t{Channel(colour, 24)} * std::min(coverage, 255);
    const int64_t source = cover * 255;
    const int64_t below = p[3] * (kOpaque - cover);
    const int64_t total = source + below;
    // When the colour adds nothing and the pixel below is transparent, there is nothing to weigh
    // and the pixel is left as it is.
    if (total == 0) return;
    const int src[3] = {Channel(colour, 16), Channel(colour, 8), Channel(colour, 0)};
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>((src[i] * source + p[i] * below + total / 2) / total);
    p[3] = static_cast<uint8_t>((total + kOpaque / 2) / kOpaque);
}

void PictureCanvas::Frame(int x, int y, int w, int h, int thickness, Argb colour) {
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) {
            // Pixels within `thickness` of any side are drawn; a thickness of half the size or
            // more fills the rectangle.
            const bool edge = px < x + thickness || px >= x + w - thickness || py < y + thickness ||
                              py >= y + h - thickness;
            if (edge) Blend(px, py, colour, 255);
        }
}

void PictureCanvas::Disc(int cx, int cy, int radius, Argb colour) {
    // Four samples per pixel smooth the edge.
    for (int py = cy - radius - 1; py <= cy + radius + 1; ++py)
        for (int px = cx - radius - 1; px <= cx + radius + 1; ++px) {
            int inside = 0;
            for (int s = 0; s < 4; ++s) {
                // Samples sit at the quarter and three-quarter points of the pixel, measured from
                // the centre of pixel (cx, cy), so coverage is 0, 63, 127, 191 or 255.
                const double dx = px + 0.25 + 0.5 * (s & 1) - cx - 0.5;
                const double dy = py + 0.25 + 0.5 * (s >> 1) - cy - 0.5;
                if (dx * dx + dy * dy <= static_cast<double>(radius) * radius) ++inside;
            }
            Blend(px, py, colour, inside * 255 / 4);
        }
}

bool PictureCanvas::Text(int x, int y, int size, Argb colour, std::string_view utf8) {
    std::unique_ptr<platform::Font> font = OpenFont(size);
    if (!font) return false;
    // y is the top of the line, and glyphs sit on a baseline one ascent below it.
    const int baseline = y + font->GetTextMetrics().tmAscent;
    int pen = x;
    std::vector<uint8_t> bitmap;
    for (char32_t code : ToUtf32(utf8)) {
        GLYPHMETRICS gm{};
        // The first call only asks for the buffer size. Glyphs without a bitmap, such as spaces,
        // only move the pen.
        const uint32_t bytes = font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
        if (bytes != GDI_ERROR && bytes > 0) {
            bitmap.assign(bytes, 0);
            font->GetGlyphOutline(code, GGO_GRAY4_BITMAP, &gm, bytes, bitmap.data());
            // Rows of the gray bitmap are padded to 4 bytes.
            const uint32_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
            for (uint32_t gy = 0; gy < gm.gmBlackBoxY; ++gy)
                for (uint32_t gx = 0; gx < gm.gmBlackBoxX; ++gx)
                    Blend(pen + gm.gmptGlyphOrigin.x + static_cast<int>(gx),
                          baseline - gm.gmptGlyphOrigin.y + static_cast<int>(gy), colour,
                          bitmap[gy * pitch + gx] * 255 / kGray4Levels);
        }
        pen += gm.gmCellIncX;
    }
    // Returns true once the font opens, even if single glyphs fail.
    return true;
}

int PictureCanvas::TextWidth(int size, std::string_view utf8) const {
    std::unique_ptr<platform::Font> font = OpenFont(size);
    if (!font) return 0;
    int width = 0;
    // Sums the character widths of the same font Text opens; returns 0 when that font cannot be
    // opened.
    for (char32_t code : ToUtf32(utf8)) width += font->GetCharWidth32(code);
    return width;
}

std::vector<uint8_t> PictureCanvas::EncodeKg() const {
    return tools::EncodeKg(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), m_rgba);
}

std::vector<uint8_t> PictureCanvas::EncodeBmp() const {
    // BMP rows take 3 bytes per pixel padded to 4: width 5 needs 15 bytes, stored in 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(m_width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(m_height);
    ByteWriter w;
    w.Bytes("BM", 2);
    // 54 is the 14-byte file header plus the 40-byte info header.
    w.U32LE(54 + imageBytes);
    w.U32LE(0);
    w.U32LE(54);
    w.U32LE(40);
    w.S32LE(m_width);
    // A positive height means rows run bottom to top, hence the loop below starts from the last
    // row.
    w.S32LE(m_height);
    w.U16LE(1);
    w.U16LE(24);
    w.U32LE(0);
    w.U32LE(imageBytes);
    // Horizontal and vertical resolution in pixels per metre.
    w.S32LE(2835);
    w.S32LE(2835);
    w.U32LE(0);
    w.U32LE(0);
    std::vector<uint8_t> out = std::move(w.Bytes());
    out.reserve(out.size() + imageBytes);
    for (int y = m_height - 1; y >= 0; --y) {
        const uint8_t* row = &m_rgba[static_cast<size_t>(y) * m_width * 4];
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* p = row + x * 4;
            // Pixels are stored in BGR order, and alpha is dropped.
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + (rowBytes - static_cast<uint32_t>(m_width) * 3), 0);
    }
    return out;
}

std::vector<uint8_t> PictureCanvas::EncodeCursor() const {
    // Mask rows hold one bit per pixel padded to 32 bits: width 20 gives 4 bytes.
    const uint32_t maskRow = ((static_cast<uint32_t>(m_width) + 31) / 32) * 4;
    const uint32_t imageBytes = 40 + static_cast<uint32_t>(m_width * m_height) * 4 +
                                maskRow * static_cast<uint32_t>(m_height);
    ByteWriter w;
    w.U16LE(0);  // directory: reserved, type 2 (cursor), one image
    w.U16LE(2);
    w.U16LE(1);
    w.U8(static_cast<uint8_t>(m_width & 0xFF));  // 256 is written as 0
    w.U8(static_cast<uint8_t>(m_height & 0xFF));
    w.U8(0);
    w.U8(0);
    w.U16LE(0);  // hot spot
    w.U16LE(0);
    w.U32LE(imageBytes);
    // The image starts after the 6-byte directory and its one 16-byte entry.
    w.U32LE(6 + 16);
    w.U32LE(40);  // the image: a bitmap header of twice the height (colour, then mask)
    w.S32LE(m_width);
    w.S32LE(m_height * 2);
    w.U16LE(1);
    w.U16LE(32);
    // The remaining six header fields, compression through important colours, are zero.
    w.Zeros(24);
    // Colour rows run bottom to top, stored as BGRA.
    for (int y = m_height - 1; y >= 0; --y)
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* p = &m_rgba[(static_cast<size_t>(y) * m_width + x) * 4];
            w.U8(p[2]);
            w.U8(p[1]);
            w.U8(p[0]);
            w.U8(p[3]);
        }
    // The mask is unused by 32-bit images that carry alpha: all zero.
    w.Zeros(maskRow * static_cast<size_t>(m_height));
    return std::move(w.Bytes());
}

}  // namespace tools
