// demo: builds the demo game's data folder (archives, tables, scenario, pictures, sounds and
// Tessera.ini) from the sources under demo/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/PngIO.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoPictures.h"

namespace {

constexpr char kUsage[] = R"(Usage: demo [--png DIR] SOURCE_DIR OUT_DIR

Builds the demo game from SOURCE_DIR (the repository's demo/ folder) into OUT_DIR.
  --png DIR    also write every picture as a PNG into DIR, to look at them
)";

// Reads pictures.txt from the source folder, rebuilds the pictures with MakeDemoPictures and
// writes each one as a PNG named after it. It returns false as soon as the file cannot be opened,
// the pictures cannot be made (their error text is dropped) or one PNG fails, so later pictures
// are then not written.
bool WritePreviews(const std::string& sourceDir, const std::string& dir) {
    std::FILE* f = std::fopen((sourceDir + "/pictures.txt").c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, which ends the loop at end of file and on a
    // read error alike.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::vector<tools::DemoPicture> pictures;
    std::string error;
    if (!tools::MakeDemoPictures(text, pictures, error)) return false;
    std::filesystem::create_directories(dir);
    for (const tools::DemoPicture& p : pictures) {
        // Each pixel takes four RGBA bytes; a trailing remainder of fewer than four bytes is
        // dropped by the division.
        std::vector<uint32_t> argb(p.rgba.size() / 4);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint8_t* px = &p.rgba[4 * i];
            // Reorders RGBA bytes into one ARGB word: R=0x10, G=0x20, B=0x30, A=0xFF gives
            // 0xFF102030.
            argb[i] =
                (uint32_t{px[3]} << 24) | (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
        }
        if (!WritePng(dir + "/" + p.name + ".png", argb.data(), p.width, p.height, true))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pngDir;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A "--png" with no value after it falls through to the next branch and is refused as an
        // unknown option.
        if (arg == "--png" && i + 1 < argc) {
            pngDir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "demo: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    // Exactly a source and an output folder are needed; anything else prints the usage to stderr
    // and exits with 2.
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<std::string> written;
    std::string error;
    if (!tools::BuildDemoData(paths[0], paths[1], written, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    // Previews are written only after the build succeeded, and they are made again from the
    // sources rather than read back from OUT_DIR.
    if (!pngDir.empty() && !WritePreviews(paths[0], pngDir)) {
        std::fprintf(stderr, "demo: cannot write the previews into %s\n", pngDir.c_str());
        return 1;
    }
    return 0;
}
