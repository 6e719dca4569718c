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

// Normal alpha blending of a colour of alpha a over d: Blend's formula with SRCALPHA and
// INVSRCALPHA, the source alpha blended like the colour.
uint32_t Over(uint32_t color, uint32_t a, uint32_t d) {
    uint32_t out = Div255(a * a + Channel(d, 24) * (255 - a)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        out |= Div255(Channel(color, shift) * a + Channel(d, shift) * (255 - a)) << shift;
    }
    return out;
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
    const uint32_t targetAlpha = target.Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    // A texel of full coverage drawn at full alpha replaces the pixel with its colour whatever
    // was there: the copies before the last such one do not matter.
    const bool full = alpha == 255;
    outlineColor &= 0xFFFFFFu;
    faceColor &= 0xFFFFFFu;
    const uint32_t solidOutline = 0xFF000000u | outlineColor;
    const uint32_t solidFace = 0xFF000000u | faceColor;
    const uint8_t* coverage = m_coverage.data();
    for (const Pixel& p : m_pixels) {
        const int copies = p.copies & 0xF;
        const uint8_t* covered = coverage;
        coverage += copies;
        const int tx = x + p.x - m_margin, ty = y + p.y - m_margin;
        if (tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height()) {
            continue;
        }
        uint32_t* pixel = reinterpret_cast<uint32_t*>(target.Bits() +
                                                      static_cast<ptrdiff_t>(ty) * target.Pitch()) +
                          tx;
        if (full && p.face == 255) {
            *pixel = solidFace;
            continue;
        }
        uint32_t d = *pixel | targetAlpha;
        int k = 0;
        if (full && p.copies >> 4) {
            k = p.copies >> 4;
            d = solidOutline;
        }
        for (; k < copies; ++k) {
            d = Over(outlineColor, Div255(covered[k] * alpha), d);
        }
        if (p.face) {
            d = Over(faceColor, Div255(p.face * alpha), d);
        }
        *pixel = d | targetAlpha;
    }
    return true;
}

}  // namespace d3d9
