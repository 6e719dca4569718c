#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3dx/D3DX9.h"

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
