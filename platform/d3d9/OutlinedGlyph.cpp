#include "platform/d3d9/OutlinedGlyph.h"

#include <algorithm>
#include <cstdlib>

#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/PixelFormat.h"
#include "platform/d3d9/Rasterizer.h"

namespace d3d9 {
namespace {

constexpr int kMaxSide = 256;   // pixel positions are bytes
constexpr int kMaxCopies = 15;  // copy counts are nibbles

// Div255 of the two 16-bit halves of x at once (each at most 255 * 255): with y = x + 128,
// (y + (y >> 8)) >> 8, which is what Div255 gives in that range.
inline uint32_t Div255Pair(uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Normal alpha blending of a colour (0xRRGGBB) of alpha a over d: Blend's formula with
// SRCALPHA and INVSRCALPHA, the source alpha blended like the colour. Red and blue, then
// alpha and green, go two channels to a word.
inline uint32_t Over(uint32_t color, uint32_t a, uint32_t d) {
    const uint32_t ia = 255 - a;
    const uint32_t redBlue = (color & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia;
    const uint32_t alphaGreen = (a << 16 | (color >> 8 & 0xFFu)) * a + (d >> 8 & 0x00FF00FFu) * ia;
    return Div255Pair(redBlue) | Div255Pair(alphaGreen) << 8;
}

}  // namespace

OutlinedGlyph::OutlinedGlyph(const IDirect3DSurface9& glyph, int width, int height,
                             const Offset* offsets, int offsetCount) {
    width = std::clamp(width, 0, glyph.Width());
    height = std::clamp(height, 0, glyph.Height());
    const int bytes = BytesPerPixel(glyph.Format());
    if (bytes == 0 || offsetCount < 0 || offsetCount > kMaxCopies) {
        return;
    }
    int margin = 0;
    for (int k = 0; k < offsetCount; ++k) {
        margin = std::max({margin, std::abs(offsets[k].dx), std::abs(offsets[k].dy)});
    }
    if (width + 2 * margin > kMaxSide || height + 2 * margin > kMaxSide) {
        return;
    }
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = glyph.Bits() + static_cast<ptrdiff_t>(y) * glyph.Pitch();
        for (int x = 0; x < width; ++x) {
            coverage[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(ReadPixel(glyph.Format(), row + x * bytes) >> 24);
        }
    }
    auto at = [&](int x, int y) -> uint8_t {
        return x < 0 || y < 0 || x >= width || y >= height
                   ? 0
                   : coverage[static_cast<size_t>(y) * width + x];
    };
    for (int y = -margin; y < height + margin; ++y) {
        for (int x = -margin; x < width + margin; ++x) {
            // The texel copy k lays on this pixel is the one at the pixel less its offset.
            int copies = 0, lastFull = 0;
            for (int k = 0; k < offsetCount; ++k) {
                if (uint8_t a = at(x - offsets[k].dx, y - offsets[k].dy)) {
                    m_coverage.push_back(a);
                    ++copies;
                    if (a == 255) {
                        lastFull = copies;
                    }
                }
            }
            const uint8_t face = at(x, y);
            if (copies == 0 && face == 0) {
                continue;
            }
            m_pixels.push_back({static_cast<uint8_t>(x + margin), static_cast<uint8_t>(y + margin),
                                static_cast<uint8_t>(copies | lastFull << 4), face});
        }
    }
    m_margin = margin;
    m_valid = true;
}

bool OutlinedGlyph::Draw(IDirect3DSurface9& target, int x, int y, uint32_t outlineColor,
                         uint32_t faceColor, uint32_t alpha) const {
    if (!m_valid || BytesPerPixel(target.Format()) != 4) {
        return false;
    }
    alpha = std::min<uint32_t>(alpha, 255);
    if (alpha == 0) {
        return true;  // every copy transparent
    }
    const Target out{target.Bits(), target.Pitch(), target.Width(), target.Height(),
                     target.Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0};
    outlineColor &= 0xFFFFFFu;
    faceColor &= 0xFFFFFFu;
    if (alpha < 255) {
        DrawPixels<false, false>(out, x, y, outlineColor, faceColor, alpha);
    } else if (out.alpha) {
        DrawPixels<true, true>(out, x, y, outlineColor, faceColor, alpha);
    } else {
        DrawPixels<true, false>(out, x, y, outlineColor, faceColor, alpha);
    }
    return true;
}

template <bool kFullAlpha, bool kOpaqueTarget>
void OutlinedGlyph::DrawPixels(const Target& target, int x, int y, uint32_t outlineColor,
                               uint32_t faceColor, uint32_t alpha) const {
    // At full alpha a texel of full coverage replaces the pixel with its colour whatever was
    // there: the copies before the last such one do not matter. The colour blended over itself
    // stays as it is, so in an opaque target the copies after it do not matter either.
    const uint32_t solidOutline = 0xFF000000u | outlineColor;
    const uint32_t solidFace = 0xFF000000u | faceColor;
    auto alphaOf = [alpha](uint32_t coverage) {
        return kFullAlpha ? coverage : Div255(coverage * alpha);
    };
    const uint8_t* coverage = m_coverage.data();
    for (const Pixel& p : m_pixels) {
        const int copies = p.copies & 0xF;
        const uint8_t* covered = coverage;
        coverage += copies;
        const int tx = x + p.x - m_margin, ty = y + p.y - m_margin;
        if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) {
            continue;
        }
        uint32_t* pixel =
            reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(ty) * target.pitch) +
            tx;
        if (kFullAlpha && p.face == 255) {
            *pixel = solidFace;
            continue;
        }
        uint32_t d = *pixel | target.alpha;
        int k = 0;
        if (kFullAlpha && p.copies >> 4) {
            k = kOpaqueTarget ? copies : p.copies >> 4;
            d = solidOutline;
        }
        for (; k < copies; ++k) {
            d = Over(outlineColor, alphaOf(covered[k]), d);
        }
        if (p.face) {
            d = Over(faceColor, alphaOf(p.face), d);
        }
        *pixel = d | target.alpha;
    }
}

}  // namespace d3d9
