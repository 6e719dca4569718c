// fpk: packs folders and files into FPK archives, lists and extracts them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/CFPK.h"
#include "platform/Text.h"
#include "tools/lib/FpkWriter.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage:\n"
    "  fpk pack [options] ARCHIVE INPUT...\n"
    "      Packs files into ARCHIVE. A folder INPUT adds every file below it, named by its path\n"
    "      relative to that folder; a file INPUT is named by its path as given. Names use '\\'\n"
    "      between folders and are stored in Shift-JIS.\n"
    "      --layout old|new       old: count word and 32-byte records in front (default new)\n"
    "      --records 36|272       index record size of the new layout (default 36)\n"
    "      --scramble             XOR the index with the key and sort it by name hash\n"
    "      --key HEX              archive key (default 5A3C96E1)\n"
    "      --compress KIND        stored, zlc2, rle0 (run-length, method 3) or rle0-raw\n"
    "                             (method 1); default stored\n"
    "  fpk list ARCHIVE\n"
    "      Prints index, data offset, stored size, size when read, and name of every entry.\n"
    "  fpk extract ARCHIVE [-o FOLDER] [NAME...]\n"
    "      Writes every entry (or the named ones) below FOLDER (default: the current folder).\n"
    "      The index describes names by their first 24 bytes; name longer entries explicitly.\n";

// With an error, it prints the error and the usage to stderr and returns 2; without one, it prints
// the usage to stdout and returns 0. Callers return its result as the exit code.
int Usage(const char* error = nullptr) {
    if (error) std::fprintf(stderr, "fpk: %s\n", error);
    std::fputs(kUsage, error ? stderr : stdout);
    return error ? 2 : 0;
}

// Replaces the whole of `out` with the file's bytes; it fails only when the file cannot be opened
// or a hard read error sets badbit.
bool ReadHostFile(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteHostFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write covers both a failed open and a failed write.
    return static_cast<bool>(out);
}

// generic_string always separates with '/', which is then turned into the archive's '\\':
// "maps/a.bin" becomes "maps\\a.bin".
std::string ArchiveName(const fs::path& relative) {
    std::string name = platform::Utf8ToCp932(relative.generic_string());
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// argv starts after the word "pack". Leading "--" arguments are options, and the first argument
// that is not one is the archive; every later argument is an input.
int Pack(int argc, char** argv) {
    tools::FpkOptions options;
    tools::FpkEntryKind kind = tools::FpkEntryKind::Stored;
    int i = 0;
    // A lone "-" stops option parsing, because its second character is the terminating NUL, so it
    // is taken as the archive name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        std::string opt = argv[i];
        // Every option except --scramble takes a value, so a valued option in last place is
        // refused before argv[++i] would run past the end.
        if (i + 1 >= argc && opt != "--scramble")
            return Usage(("missing value for " + opt).c_str());
        if (opt == "--layout") {
            std::string v = argv[++i];
            if (v != "old" && v != "new") return Usage("--layout takes old or new");
            options.layout = v == "old" ? tools::FpkLayout::Old : tools::FpkLayout::New;
        } else if (opt == "--records") {
            std::string v = argv[++i];
            if (v != "36" && v != "272") return Usage("--records takes 36 or 272");
            options.longRecords = v == "272";
        } else if (opt == "--scramble") {
            options.scrambled = true;
        } else if (opt == "--key") {
            // Parsed as hexadecimal: "5A3C96E1" gives 0x5A3C96E1.
            options.key = static_cast<uint32_t>(std::stoul(argv[++i], nullptr, 16));
        } else if (opt == "--compress") {
            std::string v = argv[++i];
            if (v == "stored")
                kind = tools::FpkEntryKind::Stored;
            else if (v == "zlc2")
                kind = tools::FpkEntryKind::Zlc2;
            else if (v == "rle0")
                kind = tools::FpkEntryKind::Rle0Runs;
            else if (v == "rle0-raw")
                kind = tools::FpkEntryKind::Rle0Raw;
            else
                return Usage("--compress takes stored, zlc2, rle0 or rle0-raw");
        } else {
            return Usage(("unknown option " + opt).c_str());
        }
    }
    if (argc - i < 2) return Usage("pack needs an archive and at least one input");
    // Checked after the whole option loop, so the order of the options does not matter.
    if (options.layout == tools::FpkLayout::Old && (options.scrambled || options.longRecords))
        return Usage("the old layout has neither a scrambled index nor 272-byte records");
    const fs::path archive = argv[i++];
    tools::FpkWriter writer(options);
    // One buffer is reused for every input; ReadHostFile replaces its contents each time.
    std::vector<uint8_t> data;
    // An unreadable input ends the pack with exit code 1, and no archive is written.
    auto add = [&](const fs::path& file, const fs::path& name) {
        if (!ReadHostFile(file, data)) {
            std::fprintf(stderr, "fpk: cannot read %s\n", file.c_str());
            return false;
        }
        writer.Add(ArchiveName(name), data, kind);
        return true;
    };
    for (; i < argc; ++i) {
        const fs::path input = argv[i];
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::recursive_directory_iterator(input))
                if (e.is_regular_file()) files.push_back(e.path());
            // Sorting makes the order of entries independent of the order in which the folder is
            // walked. Each file is named relative to the folder given: "assets/img/a.png" under
            // "assets" becomes "img\\a.png".
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files)
                if (!add(f, fs::relative(f, input))) return 1;
        } else if (!add(input, input.relative_path())) {
            return 1;
        }
    }
    if (options.layout == tools::FpkLayout::Old && writer.Count() > 0x00FFFFFF)
        return Usage("too many entries for the old layout");
    // The whole archive is built in memory and written only after every input was read.
    if (!WriteHostFile(archive, writer.Build())) {
        std::fprintf(stderr, "fpk: cannot write %s\n", archive.c_str());
        return 1;
    }
    return 0;
}

bool OpenArchive(CFPK& fpk, const char* path) {
    if (fpk.Create(platform::HostPathToGame(path).c_str())) return true;
    std::fprintf(stderr, "fpk: cannot read the archive %s\n", path);
    return false;
}

int List(int argc, char** argv) {
    if (argc != 1) return Usage("list needs one archive");
    CFPK fpk;
    if (!OpenArchive(fpk, argv[0])) return 1;
    // The index name field need not end in a NUL, so strnlen bounds it by the field's size. The
    // size when read comes from opening the entry by that name, and it is -1 when that open fails.
    for (int i = 0; i < fpk.GetEntryCount(); ++i) {
        const CFPK::_FILE_INFO* info = fpk.GetEntryInfo(i);
        std::string name(info->name, strnlen(info->name, sizeof info->name));
        const uint32_t offset = info->offset;
        const uint32_t size = info->size;
        const int readSize = fpk.Open(name.c_str()) ? fpk.GetFileSize() : -1;
        fpk.Close();
        std::printf("%6d %10u %10u %10d %s\n", i, offset, size, readSize,
                    platform::Cp932ToUtf8(name).c_str());
    }
    return 0;
}

// An archive name as a relative host path; names that would leave the folder are refused.
bool SafeRelativePath(const std::string& name, fs::path& out) {
    // The conversion comes before the separator swap because a Shift-JIS trail byte can equal
    // '\\'; swapping in the raw bytes would split such characters.
    std::string utf8 = platform::Cp932ToUtf8(name);
    for (char& c : utf8)
        if (c == '\\') c = '/';
    out = fs::path(utf8).lexically_normal();
    if (out.empty() || out.is_absolute()) return false;
    for (const fs::path& part : out)
        if (part == "..") return false;
    return true;
}

int Extract(int argc, char** argv) {
    if (argc < 1) return Usage("extract needs an archive");
    CFPK fpk;
    if (!OpenArchive(fpk, argv[0])) return 1;
    fs::path folder = ".";
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        // "-o" may appear anywhere after the archive, and the last one wins. A trailing "-o" is
        // taken as a name. Names are given in UTF-8 and looked up in Shift-JIS.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            folder = argv[++i];
        else
            names.push_back(platform::Utf8ToCp932(argv[i]));
    }
    // With no names given, every entry in the index is extracted under its stored, possibly
    // truncated, name.
    if (names.empty())
        for (int i = 0; i < fpk.GetEntryCount(); ++i) {
            const CFPK::_FILE_INFO* info = fpk.GetEntryInfo(i);
            names.emplace_back(info->name, strnlen(info->name, sizeof info->name));
        }
    int failures = 0;
    std::vector<uint8_t> data;
    for (const std::string& name : names) {
        fs::path relative;
        // A bad entry is counted and skipped, the rest are still extracted, and any failure makes
        // the exit code 1.
        if (!SafeRelativePath(name, relative)) {
            std::fprintf(stderr, "fpk: skipping unsafe name %s\n",
                         platform::Cp932ToUtf8(name).c_str());
            ++failures;
            continue;
        }
        if (!fpk.Open(name.c_str())) {
            std::fprintf(stderr, "fpk: cannot open %s\n", platform::Cp932ToUtf8(name).c_str());
            ++failures;
            continue;
        }
        data.resize(static_cast<size_t>(fpk.GetFileSize()));
        // An empty entry skips Read and is written as an empty file.
        const int got = data.empty() ? 0 : fpk.Read(data.data(), static_cast<int>(data.size()));
        fpk.Close();
        const fs::path target = folder / relative;
        std::error_code ec;
        // Errors here are ignored; a folder that could not be made shows up as the write failing
        // below.
        fs::create_directories(target.parent_path(), ec);
        // A short read counts as a failure, and the file is then not written.
        if (got != static_cast<int>(data.size()) || !WriteHostFile(target, data)) {
            std::fprintf(stderr, "fpk: cannot extract %s\n", platform::Cp932ToUtf8(name).c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

}  // namespace

// Each command gets only the arguments after its own name.
int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return Usage();
    if (command == "pack") return Pack(argc - 2, argv + 2);
    if (command == "list") return List(argc - 2, argv + 2);
    if (command == "extract") return Extract(argc - 2, argv + 2);
    return Usage(("unknown command " + command).c_str());
}
