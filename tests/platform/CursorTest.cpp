/*
 * Builds cursor files in memory with little-endian helpers: a 6-byte header, one 16-byte directory
 * entry per image, then the bitmaps. It feeds them to ParseCursorFile, LoadCursorFromFileA and the
 * cursor handle functions. The tests check the conversion to RGBA with the mask and hot spot, and
 * the choice among several images by width. They also check that a file on disk is found whatever
 * the case of its name, and that cut, altered or oversized files are refused. A PNG chunk's length
 * claim must reserve no memory, which is measured by the VmPeak of a child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Cursor.h"

using namespace platform;

namespace {

// Appends the low 16 bits of v, least significant byte first, because the casts drop the higher
// bits; Put16(out, 0x1234) appends 0x34 then 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes the low half before the high half, so 40 becomes 28 00 00 00, the little-endian order the
// parser reads.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One cursor image as CursorFile needs it: the width and hot spot for its directory entry, and the
// bitmap bytes whose size and offset the entry records.
struct Image {
    int width;
    int hotX;
    int hotY;
    std::vector<uint8_t> bitmap;
};

// A 24-bit bitmap image of width × 2 whose top-left pixel is red and masked off at (1, 0).
Image Bitmap24(int width, int hotX, int hotY) {
    Image image{width, hotX, hotY, {}};
    auto& b = image.bitmap;
    // A 40-byte BITMAPINFOHEADER: size, width, height, one plane, 24 bits per pixel, then six zero
    // fields from compression onward.
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, 4);  // twice the height: colour and mask
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // Rows are padded to 4 bytes: width 3 gives (72 + 31) / 32 × 4 = 12 bytes, 9 of pixels and 3
    // of padding.
    const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> rows(stride * 2, 0x40);  // grey
    // Bottom-up: row 1 of the file is the top row.
    rows[stride + 0] = 0x00;
    // Bytes run blue, green, red, so with blue set to 0 above, the first pixel of the top row is
    // pure red; the other pixels and the padding keep the grey fill.
    rows[stride + 1] = 0x00;
    rows[stride + 2] = 0xFF;
    b.insert(b.end(), rows.begin(), rows.end());
    // The 1-bit AND mask also pads its rows to 4 bytes, so any width up to 32 gives 4 bytes a row.
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    std::vector<uint8_t> mask(maskStride * 2, 0);
    // The most significant bit is pixel 0, so 0x40 marks pixel 1; the first test expects that
    // pixel's alpha to be 0.
    mask[maskStride] = 0x40;  // top row, pixel 1
    b.insert(b.end(), mask.begin(), mask.end());
    return image;
}

// The first entry's offset starts past the directory at 6 + 16 × count and grows by each bitmap's
// size. One Bitmap24(3, …) of 72 bytes sits at offset 22, and the file is 94 bytes long.
std::vector<uint8_t> CursorFile(const std::vector<Image>& images) {
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 2);
    Put16(out, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const Image& image : images) {
        // The entry holds the width byte, height 2, colour count 0 and a reserved 0; the two
        // 16-bit fields after them carry the hot spot.
        out.push_back(static_cast<uint8_t>(image.width));
        out.push_back(2);
        out.push_back(0);
        out.push_back(0);
        Put16(out, static_cast<uint32_t>(image.hotX));
        Put16(out, static_cast<uint32_t>(image.hotY));
        Put32(out, static_cast<uint32_t>(image.bitmap.size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(image.bitmap.size());
    }
    for (const Image& image : images) {
        out.insert(out.end(), image.bitmap.begin(), image.bitmap.end());
    }
    return out;
}

// The most address space this process has had, in kB (VmPeak of /proc/self/status).
long PeakAddressSpaceKb() {
    // Reads the status file line by line and parses the number after the 7-character "VmPeak:"
    // prefix; strtol skips the spaces before it. When no such line is found it returns -1, which
    // the PNG test turns into exit code 3.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmPeak:", 0) == 0) return std::strtol(line.c_str() + 7, nullptr, 10);
    }
    return -1;
}

// The 3×2 image comes out top row first. Pixel 0 is red and opaque, pixel 1 is masked to alpha 0,
// and byte 12 is pixel 3, the first of the bottom row, which is grey and opaque.
TEST(CursorTest, BitmapCursorBecomesRgbaWithMaskAndHotSpot) {
    const auto file = CursorFile({Bitmap24(3, 1, 1)});
    CursorImage image;
    ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotX, 1);
    EXPECT_EQ(image.hotY, 1);
    const std::vector<uint8_t> topLeft(image.rgba.begin(), image.rgba.begin() + 4);
    EXPECT_EQ(topLeft, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(image.rgba[4 + 3], 0) << "masked pixel is transparent";
    EXPECT_EQ(image.rgba[12 + 0], 0x40);
    EXPECT_EQ(image.rgba[12 + 3], 0xFF);

    // SetCursor returns the cursor set before, none at first, and a second DestroyCursor on the
    // same handle fails.
    HCURSOR cursor = CreateCursorFromImage(image);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(GetCursorImage(cursor)->width, 3);
    EXPECT_EQ(SetCursor(cursor), nullptr);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_EQ(SetCursor(nullptr), cursor);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(cursor));
}

// Widths 3, 30 and 64 lie 29, 2 and 32 from 32, so the 30-pixel image is taken along with its own
// hot spot of 5.
TEST(CursorTest, PicksTheImageClosestToThirtyTwoPixels) {
    const auto file = CursorFile({Bitmap24(3, 0, 0), Bitmap24(30, 5, 0), Bitmap24(64, 9, 0)});
    CursorImage image;
    ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.hotX, 5);
}

// Writes NORMAL.CUR into a fresh temporary directory made current and loads it as normal.cur. The
// old working directory is restored and the directory removed before any assertion can return
// early.
TEST(CursorTest, LoadsTheGamesCursorFileWhateverItsCase) {
    char tmpl[] = "/tmp/vxcurXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);
    const auto file = CursorFile({Bitmap24(3, 2, 0)});
    std::ofstream("NORMAL.CUR", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    HCURSOR cursor = LoadCursorFromFileA("normal.cur");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(GetCursorImage(cursor)->hotX, 2);
    // LoadCursorA with IDC_ARROW gives a handle that carries no image, unlike one loaded from a
    // file.
    EXPECT_EQ(GetCursorImage(LoadCursorA(nullptr, IDC_ARROW)), nullptr) << "a system cursor";
    DestroyCursor(cursor);
}

TEST(CursorTest, DamagedFilesAreRefused) {
    const auto good = CursorFile({Bitmap24(3, 0, 0)});
    CursorImage image;
    // Each cut is refused: an empty buffer, a header short of its 6 bytes, a directory one byte
    // short of its end at 22, and a file one byte short.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{21}, good.size() - 1}) {
        EXPECT_FALSE(ParseCursorFile(good.data(), cut, &image)) << cut;
    }
    auto badType = good;
    // Byte 2 is the low byte of the type field, which is 2 for cursors.
    badType[2] = 3;
    EXPECT_FALSE(ParseCursorFile(badType.data(), badType.size(), &image));
    auto hugeOffset = good;
    // Bytes 18 and 21 are the lowest and highest bytes of the first entry's offset, which becomes
    // 0x7F0000FF, far past the file's end.
    hugeOffset[6 + 12] = 0xFF;
    hugeOffset[6 + 15] = 0x7F;
    EXPECT_FALSE(ParseCursorFile(hugeOffset.data(), hugeOffset.size(), &image));
    auto badDepth = good;
    // Offset 22 + 14 is the bitmap header's bit-count field, which changes from 24 to 7.
    badDepth[22 + 14] = 7;
    EXPECT_FALSE(ParseCursorFile(badDepth.data(), badDepth.size(), &image));
    EXPECT_EQ(LoadCursorFromFileA("no-such-cursor.cur"), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

// A file far larger than any cursor file is refused before it is read, whatever it starts with.
TEST(CursorTest, AFileFarLargerThanACursorFileIsRefused) {
    // The same file loads at its own size but not once resize_file pads it with zeros to 64 MiB.
    // DestroyCursor is then called on both handles, the null one included.
    char tmpl[] = "/tmp/vxcurXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/normal.cur";
    const auto file = CursorFile({Bitmap24(3, 2, 0)});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    HCURSOR small = LoadCursorFromFileA(path.c_str());
    std::filesystem::resize_file(path, uintmax_t{64} << 20);
    HCURSOR large = LoadCursorFromFileA(path.c_str());
    std::filesystem::remove_all(tmpl);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(large, nullptr);
    DestroyCursor(small);
    DestroyCursor(large);
}

// An 83-byte cursor file whose PNG image, a sound 32x32 header, has an IDAT chunk claiming 1 GiB:
// it is refused before anything is reserved for the claim. Measured in a child process started
// afresh, whose peak address space is its own.
TEST(CursorTest, APngChunkClaimingMoreThanTheFileIsRefusedUnreserved) {
    // The threadsafe style runs the child as a fresh run of the test binary, so its VmPeak
    // reflects only what it does itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each value is written big-endian: the IHDR length 13, the chunk type, then width and height
    // 32.
    for (uint32_t v : {13u, 0x49484452u, 32u, 32u}) {  // IHDR, 32 by 32
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<uint8_t>(v >> shift));
    }
    png.insert(png.end(), {8, 6, 0, 0, 0, 0x73, 0x7A, 0x7A, 0xF4});  // 8-bit RGBA, its CRC
    // The IDAT length is 0x40000000, 1 GiB, and only 20 zero bytes follow its type.
    png.insert(png.end(), {0x40, 0, 0, 0, 'I', 'D', 'A', 'T'});
    png.resize(png.size() + 20, 0);
    Image image{32, 0, 0, png};
    const std::vector<uint8_t> file = CursorFile({image});
    // 22 bytes of header and directory plus 61 PNG bytes: an 8-byte signature, a 25-byte IHDR
    // chunk, 8 bytes of IDAT length and type, and 20 zeros.
    ASSERT_EQ(file.size(), 83u);
    // The child exits 0 only if the file is refused and its peak grew by no more than 256 MiB (256
    // × 1024 kB). Exit 2 means the file was accepted, 1 that the peak grew past that, and 3 that
    // VmPeak could not be read.
    EXPECT_EXIT(
        {
            const long before = PeakAddressSpaceKb();
            CursorImage parsed;
            const bool read = ParseCursorFile(file.data(), file.size(), &parsed);
            const long grown = PeakAddressSpaceKb() - before;
            std::exit(before < 0 ? 3 : read ? 2 : grown > 256 * 1024 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
