// RLE0 method 3 run-length operations: literal stretches and repeats of 1-, 2- or 3-byte units.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

// The operations alone, without the RLE0 header.
std::vector<uint8_t> PackRle0Runs(std::span<const uint8_t> data);

}  // namespace tools
