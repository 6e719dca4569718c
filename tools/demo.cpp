// demo: builds the demo game's data folder (archives, tables, scenario, pictures, sounds and
// Tessera.ini) from the sources under demo/, and can register that folder as the game's
// install folder so that the program beside it starts on it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/image/PngIO.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoPictures.h"

namespace {

constexpr char kUsage[] = R"(Usage: demo [--register] [--png DIR] SOURCE_DIR OUT_DIR

Builds the demo game from SOURCE_DIR (the repository's demo/ folder) into OUT_DIR.
  --register   also record OUT_DIR as the install folder of the game in the registry
               (the key named by REGISTRY in data/id.ddf, value "Install folder")
  --png DIR    also write every picture as a PNG into DIR, to look at them
)";

bool WritePreviews(const std::string& sourceDir, const std::string& dir) {
    std::FILE* f = std::fopen((sourceDir + "/pictures.txt").c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::vector<tools::DemoPicture> pictures;
    std::string error;
    if (!tools::MakeDemoPictures(text, pictures, error)) return false;
    std::filesystem::create_directories(dir);
    for (const tools::DemoPicture& p : pictures) {
        std::vector<uint32_t> argb(p.rgba.size() / 4);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint8_t* px = &p.rgba[4 * i];
            argb[i] =
                (uint32_t{px[3]} << 24) | (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
        }
        if (!WritePng(dir + "/" + p.name + ".png", argb.data(), p.width, p.height, true))
            return false;
    }
    return true;
}

// The REGISTRY value of the demo's id.ddf.
bool ReadRegistryKey(const std::string& sourceDir, std::string& key) {
    std::FILE* f = std::fopen((sourceDir + "/data/id.ddf").c_str(), "rb");
    if (!f) return false;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.rfind("REGISTRY=", 0) == 0) key = s.substr(9);
    }
    std::fclose(f);
    return !key.empty();
}

bool Register(const std::string& sourceDir, const std::string& outDir) {
    std::string key;
    if (!ReadRegistryKey(sourceDir, key)) {
        std::fprintf(stderr, "demo: no REGISTRY line in %s/data/id.ddf\n", sourceDir.c_str());
        return false;
    }
    const std::string folder =
        platform::Utf8ToCp932(std::filesystem::absolute(outDir).lexically_normal().string());
    platform::HKEY handle = nullptr;
    const std::string path = "Software\\" + platform::Utf8ToCp932(key);
    if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), platform::KEY_WRITE,
                                  &handle, nullptr) != 0) {
        std::fprintf(stderr, "demo: cannot create the registry key %s\n", key.c_str());
        return false;
    }
    const int32_t result = platform::RegSetValueExA(
        handle, "Install folder", platform::REG_SZ,
        reinterpret_cast<const uint8_t*>(folder.c_str()), static_cast<uint32_t>(folder.size() + 1));
    platform::RegCloseKey(handle);
    if (result != 0) {
        std::fprintf(stderr, "demo: cannot write the install folder\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool registerFolder = false;
    std::string pngDir;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--register") {
            registerFolder = true;
        } else if (arg == "--png" && i + 1 < argc) {
            pngDir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "demo: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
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
    if (registerFolder && !Register(paths[0], paths[1])) return 1;
    if (!pngDir.empty() && !WritePreviews(paths[0], pngDir)) {
        std::fprintf(stderr, "demo: cannot write the previews into %s\n", pngDir.c_str());
        return 1;
    }
    return 0;
}
