/*
 * Writes a minimal start-up folder: data.fpk with the ASCII identity file, the definition tables
 * and optionally logo.conf; chip.fpk with a 64x64 KG message panel; and Tessera.ini.
 * StartupDataOptions turns each part on or off. Writing stops at the first file that fails and
 * leaves the files already written in place.
 */
#include "tools/lib/StartupData.h"

#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"

namespace tools {

namespace {

// Tables are Shift-JIS text; these rows are plain ASCII.
std::string Identity(const std::string& saveDir) {
    // SAVEDIR is the only variable row. Every row ends in CRLF, including the last.
    return "TITLE=VARENTIOEX\r\nMODE=RETAIN\r\nVER=0.1\r\nREGISTRY=varentioEx\r\nSAVEDIR=" +
           saveDir + "\r\nDISPLAY=varentioEx\r\n";
}
constexpr const char* kTables[][2] = {
    {"charaid.tbl", "NARRATOR\r\n"},
    {"bmp.tbl", "BG000001.BMP\r"},
    {"se.tbl", "SE0001.OGG\r\n"},
    {"bgm.tbl", "BGM01.OGG\r\n"},
    {"movie.tbl", "OPENING.MPG\r\n"},
    // Bullets: index, start x, start y, end x, end y, start size, end size.
    {"bfx.txt", "0 640 720 640 360 64 16\r\n"},
};

// The message-window sheet: a small translucent dark panel.
std::vector<uint8_t> MessageChip() {
    constexpr uint32_t kSize = 64;
    std::vector<uint8_t> rgba;
    // Every pixel holds the same RGBA bytes, with alpha 192 out of 255.
    for (uint32_t i = 0; i < kSize * kSize; ++i) rgba.insert(rgba.end(), {16, 16, 48, 192});
    return EncodeKg(kSize, kSize, rgba);
}

}  // namespace

bool WriteStartupData(const std::string& folder, const StartupDataOptions& options) {
    if (options.dataArchive) {
        FpkWriter data;
        // Entries are added in this order, so the archive lists id.ddf before the tables and
        // logo.conf.
        if (options.identity) data.Add("id.ddf", Identity(options.saveDir));
        if (options.tables)
            for (const auto& table : kTables) data.Add(table[0], std::string_view(table[1]));
        if (options.logoConf) data.Add("logo.conf", std::string_view("// no logo\r\n"));
        if (!data.WriteTo(folder + "/data.fpk")) return false;
    }
    if (options.messageChip) {
        FpkWriter chip;
        std::vector<uint8_t> picture = MessageChip();
        chip.Add("MesChip.kg", std::span<const uint8_t>(picture));
        if (!chip.WriteTo(folder + "/chip.fpk")) return false;
    }
    if (!options.iniText.empty()) {
        // Binary mode keeps the text's CRLF line ends unchanged. The stream state checked after
        // the write catches both a failed open and a failed write.
        std::ofstream ini(folder + "/Tessera.ini", std::ios::binary);
        ini << options.iniText;
        if (!ini) return false;
    }
    return true;
}

}  // namespace tools
