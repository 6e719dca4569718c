// Encodes pictures as KG: rows of transparent runs and runs of pixels sharing one alpha value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// `rgba` holds width × height pixels of red, green, blue, alpha bytes, row by row. Identical
// rows share their packed data. Width and height must be 1 to 65535.
std::vector<uint8_t> EncodeKg(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

// Reads a PNG file (host path) as RGBA; false with a message when it cannot be read.
bool ReadPngRgba(const std::string& path, uint32_t& width, uint32_t& height,
                 std::vector<uint8_t>& rgba, std::string& error);

}  // namespace tools
