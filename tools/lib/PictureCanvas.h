// An RGBA picture drawn by the demo builder: fills, gradients, frames, discs and text from the
// installed Japanese fonts, written out as KG or as a 24-bit BMP.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tools {

// 0xAARRGGBB.
using Argb = uint32_t;

class PictureCanvas {
public:
    PictureCanvas(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Rgba() const { return m_rgba; }

    // Every drawing call clips to the canvas and paints over what is there, as alpha blending
    // does: a translucent colour lets the pixels below show through, an opaque one covers them.
    void Fill(int x, int y, int w, int h, Argb colour);
    // From `from` at the top (or left) edge to `to` at the bottom (or right) edge.
    void Gradient(int x, int y, int w, int h, Argb from, Argb to, bool vertical);
    void Frame(int x, int y, int w, int h, int thickness, Argb colour);
    void Disc(int cx, int cy, int radius, Argb colour);
    // UTF-8 text with its top-left corner at (x, y), `size` pixels high; false when no font
    // could be opened.
    bool Text(int x, int y, int size, Argb colour, std::string_view utf8);
    // The pixel advance of the text at that size (0 without a font).
    int TextWidth(int size, std::string_view utf8) const;

    std::vector<uint8_t> EncodeKg() const;
    // Bottom-up 24-bit BMP; alpha is dropped.
    std::vector<uint8_t> EncodeBmp() const;
    // A cursor file (.cur) of one 32-bit image with its hot spot at the top-left corner.
    std::vector<uint8_t> EncodeCursor() const;

private:
    void Blend(int x, int y, Argb colour, int coverage);

    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgba;
};

}  // namespace tools
