// Ini files from any bytes, as Tessera.ini in the install folder: the game's own reads at
// start-up ([general] switches, numbers and the adapter identifier, the [keyboard] bindings) and
// the one write it makes ("window", with every system-data write), after which every other key
// must read as it did and "window" as written; a file too large to be read is left unwritten.
// The reads use the program's game object: they set every field they touch before reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "platform/IniFile.h"

namespace {

const char* const kGeneralKeys[] = {"window", "ddemu",   "hicolor",    "singletex", "singlelayer",
                                    "dsemu",  "economy", "pool",       "movelimit", "d3dxfont",
                                    "vmr9",   "useima",  "copymethod", "adapter",   "ddguid"};

// Every key the game reads, as the lookups see it.
std::vector<std::string> ReadAll(const char* path) {
    std::vector<std::string> values;
    for (const char* key : kGeneralKeys)
        values.push_back(platform::GetPrivateProfileString("general", key, "\x01", path));
    for (const GameKeyBinding& key : kGameKeys)
        values.push_back(
            std::to_string(platform::GetPrivateProfileInt("keyboard", key.iniKey, -12345, path)));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The install folder is the current one, as after start-up.
    ScratchFolder scratch("vxinifuzz");
    static CTessera game;
    game.m_settings.installFolder = ".";
    const char* const path = "Tessera.ini";
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) std::abort();

    game.LoadSystemIni();
    game.LoadKeyBindings();
    platform::GetPrivateProfileString("general", "ddguid", "!", path, 1);
    platform::GetPrivateProfileString("", "", "", path, 0);

    std::vector<std::string> before = ReadAll(path);
    if (!platform::WritePrivateProfileString("general", "window", "false", path)) {
        // Only a file too large to be read is refused, and it reads as missing.
        if (before != ReadAll("missing.ini")) __builtin_trap();
        return 0;
    }
    std::vector<std::string> after = ReadAll(path);
    before[0] = "false";
    if (before != after) __builtin_trap();
    return 0;
}
