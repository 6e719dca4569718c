/*
 * Saves a 64 × 32 capture texture through SaveScreenCapture and checks that the file is a JPEG
 * although its name ends in .png. An uncreated texture must fail and write nothing. A created one
 * is filled red and blue with ColorFill, saved, then decoded to check its size and the colour of
 * each half.
 */
#include "core/ResourceFixture.h"
#include "platform/image/Jpeg.h"

TEST_F(ResourceTest, ScreenCaptureWritesJpegWhateverTheExtension) {
    CDD9Texture& capture = m_game->m_textures[45];
    const std::string path = SavePath("photo.png");
    // A capture texture that was never created writes nothing.
    EXPECT_FALSE(m_game->SaveScreenCapture(capture, path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(capture.Create(&m_game->m_d3d, 64, 32, false, true, D3DFMT_UNKNOWN));
    CDD9Surface level;
    ASSERT_TRUE(capture.GetSurface(level));
    // The frame renderer's picture: red on the left, blue on the right.
    IDirect3DDevice9* device = m_game->m_d3d.m_device;
    const RECT left{0, 0, 32, 32}, right{32, 0, 64, 32};
    ASSERT_TRUE(SUCCEEDED(device->ColorFill(level.m_surface, &left, 0xFFFF0000u)));
    ASSERT_TRUE(SUCCEEDED(device->ColorFill(level.m_surface, &right, 0xFF0000FFu)));
    level.Detach();

    ASSERT_TRUE(m_game->SaveScreenCapture(capture, path.c_str()));
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 3u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), 4096, pixels, w, h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    // JPEG is lossy, so each of the three colour channels may differ from the expected value by up
    // to 24.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {16, 8, 0})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return false;
        return true;
    };
    // Index 16 * 64 + 8 is row 16, column 8, inside the red columns 0–31; column 56 lies in the
    // blue half.
    EXPECT_TRUE(near(pixels[16 * 64 + 8], 0xFF0000)) << std::hex << pixels[16 * 64 + 8];
    EXPECT_TRUE(near(pixels[16 * 64 + 56], 0x0000FF)) << std::hex << pixels[16 * 64 + 56];
}
