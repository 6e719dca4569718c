/*
 * Tests the off-screen surface: creating and clearing its bitmap, drawing into it with BitBlt
 * through its context, and taking the bitmap out of that context and putting it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/CSurface.h"

TEST(CSurface, CreatesOpaqueBlackAndSelectsTheBitmapInAndOut) {
    CSurface surface;
    // A zero width or negative height is rejected and leaves no context or bitmap behind.
    EXPECT_FALSE(surface.Create(0, 10));
    EXPECT_EQ(surface.GetDC(), nullptr);
    EXPECT_EQ(surface.UnselectBitmap(), nullptr);
    EXPECT_FALSE(surface.Create(10, -1));

    ASSERT_TRUE(surface.Create(4, 3));
    // 4 x 3 gives 12 pixels, each opaque black, 0xFF000000.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(surface.GetBits()[i], 0xFF000000u);

    // A 2 x 2 source copied to (3, 2) is clipped to the one pixel that fits.
    std::vector<uint32_t> pixels = {1, 2, 3, 4};
    // The source has a row stride of 8 bytes, that is, 2 pixels of 4 bytes each, and is 2 x 2 in
    // size.
    DeviceContext source{reinterpret_cast<uint8_t*>(pixels.data()), 8, 2, 2};
    ASSERT_TRUE(BitBlt(surface.GetDC(), 3, 2, 2, 2, &source, 0, 0, SRCCOPY));
    // Only source pixel (0, 0) lands, at row 2, column 3: index 2 * 4 + 3 = 11, the last pixel.
    EXPECT_EQ(surface.GetBits()[2 * 4 + 3], 1u);
    EXPECT_EQ(surface.GetBits()[0], 0xFF000000u);
    // A raster operation of 0 makes the copy fail.
    EXPECT_FALSE(BitBlt(surface.GetDC(), 0, 0, 2, 2, &source, 0, 0, 0));

    // Taken out of its context, the bitmap is not drawn into; selected again it is.
    HBITMAP bitmap = surface.UnselectBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap->height, 3);
    // The blit still reports success while the bitmap is out of the context, but the pixels stay
    // black.
    ASSERT_TRUE(BitBlt(surface.GetDC(), 0, 0, 2, 2, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(surface.GetBits()[0], 0xFF000000u);
    surface.SelectBitmap();
    ASSERT_TRUE(BitBlt(surface.GetDC(), 0, 0, 2, 2, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(surface.GetBits()[0], 1u);
    // Source pixel (1, 1), value 4, lands at row 1, column 1: index 4 + 1.
    EXPECT_EQ(surface.GetBits()[4 + 1], 4u);
    surface.Clear();
    EXPECT_EQ(surface.GetBits()[0], 0xFF000000u);
    surface.Release();
    EXPECT_EQ(surface.GetDC(), nullptr);
}
