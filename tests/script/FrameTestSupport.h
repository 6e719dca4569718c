// A game object with a 1280 x 720 software device, for the tests of the frame composition.
// Golden frames live in tests/script/golden/; regenerate them on purpose with
// `VX_UPDATE_GOLDEN=1 build/test_script --gtest_filter='*Golden*'` and review the images.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "support/D3D9TestDevice.h"

namespace frame_test {

using graphics_test::Frame;

class FrameTest : public ::testing::Test {
protected:
    FrameTest();
    ~FrameTest() override;

    CTessera& Game() { return *m_game; }
    // Loads the picture into a texture slot through a KG archive, as the game's loaders do.
    void LoadTexture(int slot, const std::vector<uint32_t>& argb, int w, int h);
    // The six message fonts in IPA Gothic, with the glyph renderer or the D3DX one.
    void CreateFonts(bool d3dx);
    // A background surface of vertical colour bands in surface 0.
    void CreateBackground();
    // Builds and draws the frame for `frame` on this thread; returns what was presented.
    Frame DrawFrame(int frame);
    std::string ArchivePath(const std::string& name) const;

    static Frame Crop(const Frame& frame, const RECT& rect);
    static void ExpectGolden(const std::string& name, const Frame& frame);

    graphics_test::TempDir m_dir;
    std::unique_ptr<CTessera> m_game;
    int m_archives = 0;
    // The texts of the error boxes shown while the test runs.
    std::vector<std::string> m_boxes;

private:
    ErrorBoxHandler m_previousBox;
};

}  // namespace frame_test
