// The demo builder's canvas: what one colour painted over another leaves in the pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tools/lib/PictureCanvas.h"

namespace {

using Rgba = std::array<int, 4>;

Rgba PixelAt(const tools::PictureCanvas& canvas, int x, int y) {
    const uint8_t* p = &canvas.Rgba()[(static_cast<size_t>(y) * canvas.Width() + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A one-pixel frame is a blend of the full colour, the same as one pixel of a shape's inside.
TEST(PictureCanvas, BlendKeepsEveryChannelWithinItsRange) {
    const struct {
        tools::Argb below;
        tools::Argb over;
        Rgba expected;
    } cases[] = {
        // White over translucent white stays white, however the two alphas add up.
        {0xC0FFFFFF, 0x30FFFFFF, {255, 255, 255, 204}},
        {0x80FFFFFF, 0x80FFFFFF, {255, 255, 255, 192}},
        {0x56FFFFFF, 0x01FFFFFF, {255, 255, 255, 87}},
        {0x01FFFFFF, 0x01FFFFFF, {255, 255, 255, 2}},
        {0x40FFFFFF, 0xFFFFB74D, {255, 183, 77, 255}},
        {0xFFFFFFFF, 0x80000000, {127, 127, 127, 255}},
        {0x80204060, 0xFF102030, {16, 32, 48, 255}},
        {0xFF204060, 0x00FFFFFF, {32, 64, 96, 255}},
        {0x00000000, 0x80FF8040, {255, 128, 64, 128}},
    };
    for (const auto& c : cases) {
        tools::PictureCanvas canvas(1, 1);
        canvas.Fill(0, 0, 1, 1, c.below);
        canvas.Frame(0, 0, 1, 1, 1, c.over);
        EXPECT_EQ(PixelAt(canvas, 0, 0), c.expected) << std::hex << c.below << " " << c.over;
    }
}

// A translucent fill or gradient paints over the picture below, as the panels of the screens
// need: the base shows through in its share and the pixel stays as opaque as the base was.
TEST(PictureCanvas, FillAndGradientPaintOverThePicture) {
    const struct {
        bool gradient;
        tools::Argb below;
        tools::Argb over;
        Rgba expected;
    } cases[] = {
        {false, 0xFF000000, 0x80FFFFFF, {128, 128, 128, 255}},
        {true, 0xFF000000, 0x80FFFFFF, {128, 128, 128, 255}},
        {false, 0xC0101830, 0x30FFFFFF, {72, 78, 97, 204}},
        {true, 0xC0101830, 0x30FFFFFF, {72, 78, 97, 204}},
        {false, 0xFF204060, 0x00FFFFFF, {32, 64, 96, 255}},
        {true, 0xFF204060, 0xFF102030, {16, 32, 48, 255}},
    };
    for (const auto& c : cases) {
        tools::PictureCanvas canvas(2, 2);
        canvas.Fill(0, 0, 2, 2, c.below);
        if (c.gradient)
            canvas.Gradient(0, 0, 2, 2, c.over, c.over, true);
        else
            canvas.Fill(0, 0, 2, 2, c.over);
        EXPECT_EQ(PixelAt(canvas, 1, 1), c.expected)
            << (c.gradient ? "gradient " : "fill ") << std::hex << c.below << " " << c.over;
    }
}

}  // namespace
