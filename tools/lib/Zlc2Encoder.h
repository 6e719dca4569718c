// LZSS compression into the ZLC2 stream: a 4096-byte window, matches of 3 to 18 bytes, found
// through hash chains.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

// The stream alone, without the "ZLC2" header.
std::vector<uint8_t> CompressZlc2Stream(std::span<const uint8_t> data);

}  // namespace tools
