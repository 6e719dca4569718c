// scenario: assembles scenario sources into the game's scenario files, written into a folder
// or packed into an FPK archive such as data.fpk.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Text.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

namespace {

// Printed with kScenarioSourceHelp for -h; printed alone to stderr when no source is given.
constexpr char kUsage[] = R"(Usage: scenario [options] SOURCE...

Assembles scenario sources into the scene tables ACT_?.DAT, the scene texts ACT_?.TXT
(Shift-JIS) and the command files ?####_##.spt.

Options:
  -o, --out DIR      write the files into DIR (default: the current folder)
  --fpk ARCHIVE      pack the files into the FPK archive ARCHIVE instead
  --add FILE         with --fpk: pack FILE as well, under its file name (repeatable)
  -h, --help         show this text

)";

// Copies the bytes into the string unchanged; no decoding of the text is done here.
bool ReadSource(const std::string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeHostFile(path, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Accepts both separators; a path without one is returned whole.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = ".";
    std::string archive;
    std::vector<std::string> sources;
    std::vector<std::string> extras;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given as the last argument has no value, so it falls through to the unknown or
        // incomplete option error.
        bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kScenarioSourceHelp, stdout);
            return 0;
        } else if ((arg == "-o" || arg == "--out") && hasValue) {
            outDir = argv[++i];
        } else if (arg == "--fpk" && hasValue) {
            archive = argv[++i];
        } else if (arg == "--add" && hasValue) {
            extras.push_back(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "scenario: unknown or incomplete option %s\n", arg.c_str());
            return 2;
        } else {
            sources.push_back(arg);
        }
    }
    // Exit code 2 marks usage errors; read, assembly and write failures use 1.
    if (sources.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!extras.empty() && archive.empty()) {
        std::fputs("scenario: --add needs --fpk\n", stderr);
        return 2;
    }

    // Every source is assembled before anything is written, so an assembly error or a duplicate
    // name leaves no output.
    std::vector<ScenarioFile> all;
    std::set<std::string> names;
    for (const std::string& path : sources) {
        std::string text;
        if (!ReadSource(path, text)) {
            std::fprintf(stderr, "scenario: cannot read %s\n", path.c_str());
            return 1;
        }
        std::vector<ScenarioFile> files;
        std::string error;
        if (!AssembleScenario(text, path, files, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (ScenarioFile& f : files) {
            // Output names must be unique across all sources; the first source to produce a name
            // keeps it.
            if (!names.insert(f.name).second) {
                std::fprintf(stderr, "scenario: %s: %s is written by an earlier source\n",
                             path.c_str(), f.name.c_str());
                return 1;
            }
            all.push_back(std::move(f));
        }
    }

    // With --fpk, -o is ignored and nothing goes to the folder.
    if (!archive.empty()) {
        tools::FpkWriter writer;
        // Assembled files go in first, then the --add files in command-line order.
        for (const ScenarioFile& f : all) writer.Add(f.name, f.data);
        for (const std::string& path : extras) {
            std::vector<uint8_t> bytes;
            if (!platform::ReadWholeHostFile(path, bytes)) {
                std::fprintf(stderr, "scenario: cannot read %s\n", path.c_str());
                return 1;
            }
            // Only the file name is kept, so the folder part of the --add path is dropped.
            writer.Add(BaseName(path), bytes);
        }
        if (!writer.WriteTo(archive)) {
            std::fprintf(stderr, "scenario: cannot write %s\n", archive.c_str());
            return 1;
        }
        return 0;
    }
    // Files are written one at a time and the loop stops at the first failure, so earlier files
    // stay on disk.
    for (const ScenarioFile& f : all) {
        // Joined with a forward slash, then turned into a game path for the write.
        std::string path = outDir + "/" + f.name;
        if (!platform::WriteWholeFileAtomic(platform::HostPathToGame(path), f.data.data(),
                                            f.data.size())) {
            std::fprintf(stderr, "scenario: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
