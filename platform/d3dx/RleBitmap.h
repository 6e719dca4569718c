// Windows bitmaps compressed with RLE8 or RLE4, which stb_image does not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx {

// True when the bytes are a BMP file with RLE8 or RLE4 compression.
bool IsRleBitmap(const uint8_t* data, size_t size);

// Decodes such a file into top-down A8R8G8B8 pixels (opaque; pixels the runs skip are black).
// False on malformed data.
bool DecodeRleBitmap(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                     int* height);

}  // namespace d3dx
