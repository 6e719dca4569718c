// A glyph and its outline as one picture. Outlined text is the glyph drawn once per outline
// offset in the outline colour and then once more in the text colour, each an unscaled,
// point-sampled draw with normal alpha blending. Kept here for every pixel those draws touch
// are the glyph's coverage under each copy in drawing order and under the glyph itself, so the
// whole character blends in one pass, pixel for pixel what the separate draws give.
#pragma once

#include <cstdint>
#include <vector>

class IDirect3DSurface9;

namespace d3d9 {

class OutlinedGlyph {
public:
    struct Offset {
        int dx;
        int dy;
    };

    // The glyph is the top-left width x height of glyph (its texels' alpha is the coverage);
    // the outline copies are drawn at the offsets, in their order. Not valid when the glyph
    // and its outline are larger than the picture can hold (256 pixels across and down) or
    // there are more than 15 copies.
    OutlinedGlyph(const IDirect3DSurface9& glyph, int width, int height, const Offset* offsets,
                  int offsetCount);

    bool IsValid() const { return m_valid; }

    // Blends the character into a 32-bit target with the glyph's top-left at (x, y): the
    // copies in outlineColor, then the glyph in faceColor (both 0xRRGGBB), each texel's alpha
    // multiplied by alpha (0-255). Pixels outside the target are left out, as a draw clips
    // them. False (nothing drawn) for a picture not valid or a target of another size of
    // pixel.
    bool Draw(IDirect3DSurface9& target, int x, int y, uint32_t outlineColor, uint32_t faceColor,
              uint32_t alpha) const;

private:
    // A pixel some draw touches, relative to the glyph's top-left (x, y from -margin on).
    struct Pixel {
        uint8_t x;
        uint8_t y;
        uint8_t copies;  // low nibble: copies covering it; high nibble: 1 + the last one fully
                         // covering it (0 when none)
        uint8_t face;    // the glyph's coverage of it
    };

    // Where Draw blends: the target's pixels, and the alpha its format forces.
    struct Target {
        uint8_t* bits;
        int32_t pitch;
        int32_t width;
        int32_t height;
        uint32_t alpha;
    };
    template <bool kFullAlpha, bool kOpaqueTarget>
    void DrawPixels(const Target& target, int x, int y, uint32_t outlineColor, uint32_t faceColor,
                    uint32_t alpha) const;

    bool m_valid = false;
    int m_margin = 0;
    std::vector<Pixel> m_pixels;      // in row order
    std::vector<uint8_t> m_coverage;  // per pixel, the nonzero coverages of its copies in order
};

}  // namespace d3d9
