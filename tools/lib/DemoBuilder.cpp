/*
 * Turns the demo sources into archive files and loose files in an output folder. Every text under
 * data/ goes into data.fpk through DemoTextToGame, followed by the assembled scenario files.
 * Pictures go into the archives their lines name, or into the loose list for archive "-", and
 * sounds go into their named archives. Archives are written first, in name order because they sit
 * in a std::map, then the loose files with Tessera.ini last; written records each name in that
 * order.
 */
#include "tools/lib/DemoBuilder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "platform/File.h"
#include "platform/Text.h"
#include "tools/lib/DemoPictures.h"
#include "tools/lib/DemoSounds.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

namespace tools {
namespace {

bool ReadText(const std::string& path, std::string& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeHostFile(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// The name is taken by value and lowered, so ".BMP" matches the suffix ".bmp".
bool LowerEndsWith(std::string name, const char* suffix) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.ends_with(suffix);
}

}  // namespace

bool DemoTextToGame(const std::string& utf8, std::string& out) {
    std::string normal;
    size_t pos = 0;
    // Afterwards every line, the last one included, ends with CR LF: "a\r\nb" and "a\nb\n" both
    // become "a\r\nb\r\n", and an empty text stays empty.
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        normal += line + "\r\n";
        pos = end + 1;
    }
    out = platform::Utf8ToCp932(normal);
    // A character with no Shift-JIS form does not survive the round trip back to UTF-8, so the
    // comparison reports it.
    return platform::Cp932ToUtf8(out) == normal;
}

bool BuildDemoData(const std::string& sourceDir, const std::string& outDir,
                   std::vector<std::string>& written, std::string& error) {
    written.clear();
    std::map<std::string, FpkWriter> archives;

    // Text files of data.fpk.
    FpkWriter& data = archives["data.fpk"];
    const std::string dataDir = sourceDir + "/data";
    std::vector<std::string> names = platform::FindFiles(dataDir, "*");
    // Sorted so that data.fpk gets its entries in the same order on every build.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string text, game;
        if (!ReadText(dataDir + "/" + name, text, error)) return false;
        if (!DemoTextToGame(text, game)) {
            error = dataDir + "/" + name + ": a character Shift-JIS cannot hold";
            return false;
        }
        data.Add(name, std::string_view(game));
    }
    // An empty data folder is an error rather than an archive without texts.
    if (data.Count() == 0) {
        error = "no data files in " + dataDir;
        return false;
    }

    std::string source;
    const std::string scenarioPath = sourceDir + "/scenario.txt";
    if (!ReadText(scenarioPath, source, error)) return false;
    std::vector<ScenarioFile> scenario;
    if (!AssembleScenario(source, scenarioPath, scenario, error)) return false;
    for (const ScenarioFile& f : scenario) data.Add(f.name, f.data);

    const std::string picturesPath = sourceDir + "/pictures.txt";
    if (!ReadText(picturesPath, source, error)) return false;
    std::vector<DemoPicture> pictures;
    if (!MakeDemoPictures(source, pictures, error)) {
        error = picturesPath + ": " + error;
        return false;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> loose;
    for (const DemoPicture& p : pictures) {
        // Archive "-" marks a file kept out of every archive and written beside them later.
        if (p.archive == "-") {
            loose.emplace_back(p.name, p.bytes);
            continue;
        }
        // Uncompressed bitmaps and hit maps are large and plain: ZLC2 packs them well.
        const bool bitmap = LowerEndsWith(p.name, ".bmp") || LowerEndsWith(p.name, ".hmp");
        archives[p.archive].Add(p.name, p.bytes,
                                bitmap ? FpkEntryKind::Zlc2 : FpkEntryKind::Stored);
    }

    const std::string soundsPath = sourceDir + "/sounds.txt";
    if (!ReadText(soundsPath, source, error)) return false;
    std::vector<DemoSound> sounds;
    if (!MakeDemoSounds(source, sounds, error)) {
        error = soundsPath + ": " + error;
        return false;
    }
    for (const DemoSound& s : sounds) archives[s.archive].Add(s.name, s.bytes);

    std::error_code ec;
    // The error code is ignored; the next check decides by whether the folder now exists.
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir)) {
        error = "cannot create " + outDir;
        return false;
    }
    for (const auto& [name, writer] : archives) {
        if (!writer.WriteTo(outDir + "/" + name)) {
            error = "cannot write " + outDir + "/" + name;
            return false;
        }
        written.push_back(name);
    }
    std::string ini;
    if (!ReadText(sourceDir + "/Tessera.ini", ini, error)) return false;
    loose.emplace_back("Tessera.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    // Loose files are written through HostPathToGame and an atomic whole-file write, unlike the
    // archives, which FpkWriter writes itself.
    for (const auto& [name, bytes] : loose) {
        if (!platform::WriteWholeFileAtomic(platform::HostPathToGame(outDir + "/" + name),
                                            bytes.data(), bytes.size())) {
            error = "cannot write " + outDir + "/" + name;
            return false;
        }
        written.push_back(name);
    }
    return true;
}

}  // namespace tools
