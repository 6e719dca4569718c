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

}  // namespace
