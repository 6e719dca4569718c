/*
 * Renders the game's current state through the test device and compares a chosen rectangle of the
 * presented frame with a stored golden picture under tests/screens/golden.
 */
#include "ScreenGolden.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/D3D9TestDevice.h"

graphics_test::Frame DrawScreen(CTessera& game) {
    game.WaitRenderIdle();
    const int frame = static_cast<int>(game.m_frameCount);
    game.m_builtFrame = frame;
    game.BuildFrame();
    game.RenderFrame(frame);
    graphics_test::Frame whole;
    EXPECT_TRUE(game.m_d3d.m_device->GetPresentedFrame(&whole.pixels, &whole.width, &whole.height));
    return whole;
}

void ExpectScreenGolden(CTessera& game, const std::string& name, const RECT& area) {
    const graphics_test::Frame whole = DrawScreen(game);
    ASSERT_LE(area.right, whole.width);
    ASSERT_LE(area.bottom, whole.height);
    graphics_test::Frame part;
    part.width = area.right - area.left;
    part.height = area.bottom - area.top;
    // Pixels are copied row by row, so an area 100 wide and 50 high gives 5000 pixels, with the
    // part's width as the row stride.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) part.pixels.push_back(whole.At(x, y));
    graphics_test::ExpectGolden(std::filesystem::path(VX_SOURCE_DIR) / "tests/screens/golden", name,
                                part);
}
