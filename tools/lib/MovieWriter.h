// Small test movies made with libavcodec: Windows Media (wmv2 pictures, wmav2 sound in ASF)
// or MPEG-1 (mpeg1video pictures, mp2 sound in an MPEG program stream), each picture one
// plain colour, the sound a steady tone.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

enum class MovieFormat { Asf, Mpeg };

struct MovieSpec {
    MovieFormat format = MovieFormat::Asf;
    int32_t width = 64;
    int32_t height = 48;
    int32_t fps = 25;
    std::vector<uint32_t> frameColors;  // 0xRRGGBB, one per picture; empty: no video
    double audioSeconds = 0.0;          // 0: no sound
    int32_t audioRate = 22050;
};

// The movie file's bytes; false when an encoder or the muxer is missing or fails.
bool WriteTestMovie(const MovieSpec& spec, std::vector<uint8_t>& out);

}  // namespace tools
