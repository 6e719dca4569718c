#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

#include "platform/d3dx/D3DX9.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/Jpeg.h"
#include "platform/image/PngIO.h"

namespace {

// A PNG signature, a valid 4x3 IHDR and then an IDAT chunk whose length claims ~2 GB: the
// decoder must refuse it before it allocates for the claim.
std::vector<uint8_t> PngWithOversizedChunk() {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,    13,
                                'I',  'H', 'D', 'R', 0,    0,    0,    4,    0,    0,    0,    3,
                                8,    6,   0,   0,   0,    0xB4, 0xF4, 0xAE, 0xC6, 0x76, 0x88, 0x31,
                                0x49, 'I', 'D', 'A', 'T',  0x78, 0x9C, 0,    0};
    return png;
}

// A baseline JPEG of noise, as the program's own encoder writes it.
std::vector<uint8_t> NoiseJpeg(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint8_t> jpeg;
    EncodeJpeg(pixels.data(), width, height, width, 80, jpeg);
    return jpeg;
}

}  // namespace

TEST(D3DXImage, AChunkLongerThanTheFileIsRefused) {
    std::vector<uint8_t> png = PngWithOversizedChunk();
    D3DXIMAGE_INFO info{};
    EXPECT_LT(D3DXGetImageInfoFromFileInMemory(png.data(), static_cast<UINT>(png.size()), &info),
              0);
    // The same claim in a last chunk cut off after its type.
    png.resize(png.size() - 4);
    EXPECT_LT(D3DXGetImageInfoFromFileInMemory(png.data(), static_cast<UINT>(png.size()), &info),
              0);
}

// A DHT segment whose 16 code counts come to more than 256 codes would make the JPEG decoder
// write past its table: such a file is refused, also when fill bytes come before its first
// marker or the table runs past the end of the file. Sound tables still load.
TEST(D3DXImage, AHuffmanTableOfMoreThan256CodesIsRefused) {
    const std::vector<std::vector<uint8_t>> refused = {
        {0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0xC4, 0xFF, 0x58, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x42},
        {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0x02, 0, 0,    0,   0,
         0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0xFF, 0xD9},
    };
    for (const std::vector<uint8_t>& jpeg : refused) {
        D3DXIMAGE_INFO info{};
        EXPECT_LT(
            D3DXGetImageInfoFromFileInMemory(jpeg.data(), static_cast<UINT>(jpeg.size()), &info),
            0);
    }
    const std::vector<uint8_t> jpeg = NoiseJpeg(64, 48);
    ASSERT_FALSE(jpeg.empty());
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(jpeg.data(), static_cast<UINT>(jpeg.size()), &info),
              D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 48u);
}

// A TGA whose ID field is 255 bytes long starts with 0xFF too, yet its first marker is no SOI:
// it is no JPEG to the decoder, and bytes FF C4 among its pixels are colours, not a Huffman
// table. It loads with them as without them.
TEST(D3DXImage, ATgaStartingWith0xFFIsNoJpeg) {
    const std::vector<uint8_t> withMarker = {0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30};
    std::vector<uint8_t> without = withMarker;
    without[1] = 0xC3;
    for (const std::vector<uint8_t>& bgr : {withMarker, without}) {
        // 8 by 1 pixels, 24-bit, uncompressed, rows from the top, after a 255-byte ID.
        std::vector<uint8_t> tga = {255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 1, 0, 24, 0x20};
        tga.resize(tga.size() + 255, 'i');
        tga.insert(tga.end(), bgr.begin(), bgr.end());
        SCOPED_TRACE(static_cast<int>(bgr[1]));
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(
            D3DXGetImageInfoFromFileInMemory(tga.data(), static_cast<UINT>(tga.size()), &info),
            D3D_OK);
        EXPECT_EQ(info.Width, 8u);
        EXPECT_EQ(info.Height, 1u);
        ImageInfo decoded;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(DecodeImage(tga.data(), tga.size(), 8, &decoded, &rgba));
        ASSERT_EQ(rgba.size(), 32u);
        EXPECT_EQ(rgba[0], 0x00);  // blue FF, green C4 or C3, red 00
        EXPECT_EQ(rgba[1], bgr[1]);
        EXPECT_EQ(rgba[2], 0xFF);
        EXPECT_EQ(rgba[28], 0x30);
    }
}

// A PNG may hold an empty IDAT chunk, even as its first: it adds nothing to the image data, and
// the picture decodes as it does without it.
TEST(D3DXImage, AnEmptyImageDataChunkAddsNothing) {
    const std::string path = testing::TempDir() + "vx-empty-idat.png";
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    ASSERT_TRUE(WritePng(path, pixels.data(), 2, 2, true));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> plain{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    // Empty chunks before the first IDAT and after it.
    const auto length = [&](size_t at) {
        return size_t{plain[at]} << 24 | size_t{plain[at + 1]} << 16 | size_t{plain[at + 2]} << 8 |
               plain[at + 3];
    };
    size_t idat = 8;
    while (idat + 12 <= plain.size() && std::string(&plain[idat + 4], &plain[idat + 8]) != "IDAT")
        idat += 12 + length(idat);
    ASSERT_LE(idat + 12, plain.size());
    const std::vector<uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    std::vector<uint8_t> png = plain;
    const auto at = [&](size_t offset) {
        return png.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    png.insert(at(idat + 12 + length(idat)), empty.begin(), empty.end());
    png.insert(at(idat), empty.begin(), empty.end());

    ImageInfo expectedInfo, info;
    std::vector<uint8_t> expected, rgba;
    ASSERT_TRUE(DecodeImage(plain.data(), plain.size(), 2, &expectedInfo, &expected));
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), 2, &info, &rgba));
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    EXPECT_TRUE(info.alpha);
    EXPECT_EQ(rgba, expected);
}

// A JPEG's first marker may follow fill bytes 0xFF, and the decoder reads it as it does without
// them: the information names it a JPEG of its size, and its pixels are the same.
TEST(D3DXImage, FillBytesBeforeAJpegsFirstMarkerKeepItAJpeg) {
    const std::vector<uint8_t> plain = NoiseJpeg(16, 8);
    ASSERT_FALSE(plain.empty());
    ImageInfo expectedInfo;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(DecodeImage(plain.data(), plain.size(), 16, &expectedInfo, &expected));
    for (size_t fill : {0, 1, 2}) {
        SCOPED_TRACE(fill);
        std::vector<uint8_t> jpeg(fill, 0xFF);
        jpeg.insert(jpeg.end(), plain.begin(), plain.end());
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(
            D3DXGetImageInfoFromFileInMemory(jpeg.data(), static_cast<UINT>(jpeg.size()), &info),
            D3D_OK);
        EXPECT_EQ(info.Width, 16u);
        EXPECT_EQ(info.Height, 8u);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
        ImageInfo decoded;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), 16, &decoded, &rgba));
        EXPECT_EQ(rgba, expected);
    }
}

// A scan that decodes with a Huffman table no DHT segment has defined would have the decoder read a
// table made of whatever its memory held: such a file is refused, whether the DC or the AC table
// is missing. The same file with the scan naming the table under the number it was defined with
// loads as the original does.
TEST(D3DXImage, AScanWithAnUndefinedHuffmanTableIsRefused) {
    const std::vector<uint8_t> original = NoiseJpeg(32, 16);
    ASSERT_FALSE(original.empty());
    ImageInfo info;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(DecodeImage(original.data(), original.size(), 32, &info, &expected));

    // The encoder defines DC and AC tables 0 and 1, each in a DHT segment of its own; its scan
    // gives the first component tables 0. `segment` finds what follows a segment's length.
    auto segment = [&](uint8_t code, uint8_t first) {
        for (size_t at = 0; at + 4 < original.size(); ++at)
            if (original[at] == 0xFF && original[at + 1] == code && original[at + 4] == first)
                return at + 4;
        return original.size();
    };
    const struct {
        const char* name;
        uint8_t table;       // class and number of the table a DHT segment defines
        uint8_t movedTo;     // ... once it is defined under another number
        uint8_t scanTables;  // the first component's DC and AC tables that name it there
    } cases[] = {
        {"DC table 0 defined as DC table 2", 0x00, 0x02, 0x20},
        {"AC table 0 defined as AC table 2", 0x10, 0x12, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> moved = original;
        const size_t table = segment(0xC4, c.table);
        ASSERT_LT(table, moved.size());
        moved[table] = c.movedTo;
        const size_t sos = segment(0xDA, 3);
        ASSERT_EQ(moved[sos + 2], 0x00);  // the first component: DC 0, AC 0

        D3DXIMAGE_INFO d3dInfo{};
        std::vector<uint8_t> rgba;
        EXPECT_LT(D3DXGetImageInfoFromFileInMemory(moved.data(), static_cast<UINT>(moved.size()),
                                                   &d3dInfo),
                  0);
        EXPECT_FALSE(DecodeImage(moved.data(), moved.size(), 32, &info, &rgba));

        moved[sos + 2] = c.scanTables;
        ASSERT_TRUE(DecodeImage(moved.data(), moved.size(), 32, &info, &rgba));
        EXPECT_EQ(rgba, expected);
    }
}

// Many encoders write all Huffman tables in one DHT segment: each table of it is defined, and the
// file loads as the same one with a segment per table does.
TEST(D3DXImage, EveryTableOfOneDhtSegmentIsDefined) {
    const std::vector<uint8_t> original = NoiseJpeg(32, 16);
    ASSERT_GE(original.size(), 2u);
    ImageInfo info;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(DecodeImage(original.data(), original.size(), 32, &info, &expected));

    // The segments up to the scan, the encoder's DHT segments (one per table) taken out and
    // their tables written into one segment where the first of them was.
    std::vector<uint8_t> merged(original.begin(), original.begin() + 2), tables;
    size_t dhtAt = 0, dhtSegments = 0, pos = 2;
    while (pos + 4 <= original.size() && original[pos] == 0xFF && original[pos + 1] != 0xDA) {
        const size_t length = static_cast<size_t>(original[pos + 2]) << 8 | original[pos + 3];
        ASSERT_LE(pos + 2 + length, original.size());
        if (original[pos + 1] == 0xC4) {
            if (dhtSegments++ == 0) dhtAt = merged.size();
            tables.insert(tables.end(), original.begin() + pos + 4,
                          original.begin() + pos + 2 + length);
        } else {
            merged.insert(merged.end(), original.begin() + pos,
                          original.begin() + pos + 2 + length);
        }
        pos += 2 + length;
    }
    ASSERT_EQ(dhtSegments, 4u);  // DC and AC tables 0 and 1
    merged.insert(merged.end(), original.begin() + pos, original.end());
    const size_t length = tables.size() + 2;
    const uint8_t header[] = {0xFF, 0xC4, static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
    tables.insert(tables.begin(), std::begin(header), std::end(header));
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(dhtAt), tables.begin(),
                  tables.end());

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodeImage(merged.data(), merged.size(), 32, &info, &rgba));
    EXPECT_EQ(rgba, expected);
}

// In a progressive JPEG the DC refinement scans decode with no table and each AC scan with the AC
// table defined just before it: the decoder reads it, to the same pixels as the baseline file of
// the same coefficients.
TEST(D3DXImage, AProgressiveJpegLoadsAsItsBaselineForm) {
    constexpr int kWidth = 48, kHeight = 32;
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    auto encode = [&](bool progressive) {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 80, TRUE);
        if (progressive) jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = rgb.data() + info.next_scanline * kWidth * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<uint8_t> bytes(out, out + size);
        std::free(out);
        return bytes;
    };
    const std::vector<uint8_t> baseline = encode(false), progressive = encode(true);
    ImageInfo info;
    std::vector<uint8_t> expected, rgba;
    ASSERT_TRUE(DecodeImage(baseline.data(), baseline.size(), kWidth, &info, &expected));
    ASSERT_TRUE(DecodeImage(progressive.data(), progressive.size(), kWidth, &info, &rgba));
    EXPECT_EQ(rgba, expected);
}
