/*
 * Writes a 3x2 RGBA picture with libpng's simplified API and reads it back through ReadPngRgba
 * byte for byte. It then encodes the picture as KG and decodes each row through the offset table
 * that follows the header. A missing file must make ReadPngRgba fail.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include "engine/KgFormat.h"
#include "tools/lib/KgEncoder.h"

// A PNG goes through libpng into KG runs that unpack to the same pixels.
TEST(KgEncoder, EncodesPngPictures) {
    const uint32_t w = 3, h = 2;
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 0, 0, 0,  0,   1,  2,  3,  4,
                                       5,  6,  7,  128, 8, 9, 10, 128, 50, 60, 70, 0};
    char path[] = "/tmp/vxkgencXXXXXX.png";
    // The suffix length 4 keeps ".png" after the randomised part of the name.
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr));

    uint32_t rw = 0, rh = 0;
    std::vector<uint8_t> read;
    std::string error;
    ASSERT_TRUE(tools::ReadPngRgba(path, rw, rh, read, error)) << error;
    unlink(path);
    EXPECT_EQ(read, rgba);
    std::vector<uint8_t> kg = tools::EncodeKg(rw, rh, read);
    ASSERT_GE(kg.size(), kg::kHeaderSize + 8);
    const uint8_t* data = kg.data() + kg::kHeaderSize + 8;
    const size_t packed = kg.size() - kg::kHeaderSize - 8;
    uint32_t px[3];
    // Decoded pixels are packed as A<<24|R<<16|G<<8|B, so {10,20,30,255} gives 0xFF0A141E, and
    // pixels with alpha 0 come back as 0 whatever their colour.
    const uint32_t expected[2][3] = {{0xFF0A141E, 0, 0x04010203}, {0x80050607, 0x8008090A, 0}};
    for (uint32_t y = 0; y < h; ++y) {
        // Each row has a 4-byte entry after the header, and its low two bytes are a little-endian
        // offset into the packed data. With h = 2 the table takes 8 bytes, which is why the data
        // starts at kHeaderSize + 8.
        const uint32_t offset = kg[kg::kHeaderSize + 4 * y] | kg[kg::kHeaderSize + 4 * y + 1] << 8;
        // CheckRow bounds the row's runs inside the packed data before DecodeRow trusts them.
        ASSERT_TRUE(kg::CheckRow(data, packed, offset, w));
        kg::DecodeRow(data + offset, w, px);
        EXPECT_EQ(std::vector<uint32_t>(px, px + 3),
                  std::vector<uint32_t>(expected[y], expected[y] + 3));
    }
    EXPECT_FALSE(tools::ReadPngRgba("/nonexistent.png", rw, rh, read, error));
}
