// kgenc: converts PNG pictures into KG pictures.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/KgEncoder.h"

namespace {

// Reads a PNG as RGBA with ReadPngRgba, checks its size, encodes it with EncodeKg and writes the
// bytes to the output path. The exit status is 0 on success or help, 2 on a wrong argument count,
// and 1 on any read, size or write failure.
const char kUsage[] =
    "usage: kgenc INPUT.png OUTPUT.kg\n"
    "  Encodes a PNG picture (any colour type, converted to RGBA) as a KG picture: rows of\n"
    "  transparent runs and runs of pixels sharing one alpha value; identical rows share their\n"
    "  data. The picture must be 1 to 65535 pixels wide and high.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    if (!tools::ReadPngRgba(argv[1], width, height, rgba, error)) {
        std::fprintf(stderr, "kgenc: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Zero or oversized sides are refused here, before EncodeKg sees them, so the 1 to 65535 range
    // the usage text gives is kept.
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "kgenc: %s: %u x %u is outside 1 to 65535\n", argv[1], width, height);
        return 1;
    }
    const std::vector<uint8_t> kg = tools::EncodeKg(width, height, rgba);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(kg.data()), static_cast<std::streamsize>(kg.size()));
    // A failed open also leaves the stream failed, so this one check covers both opening and
    // writing.
    if (!out) {
        std::fprintf(stderr, "kgenc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
