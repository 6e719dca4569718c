// The registry's values files (values.ini) from any bytes: the key the game opens at start-up
// (the identity file's REGISTRY value below "Software") holds the input; its values are read
// as strings, numbers and binary data, through the settings store as the game reads its install
// folder and through the registry calls; then a value is set, after which every other value must
// read as it did. The user's config folder is a scratch folder of this process.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "engine/CRegProfile.h"
#include "platform/Registry.h"

namespace {

constexpr const char kKey[] = "varentioEx demo";
const char* const kNames[] = {"Install folder", "install FOLDER", "", "a", "Value", ";x", "x%41"};

struct Read {
    int32_t result = 0;
    DWORD type = 0;
    std::vector<uint8_t> data;
    bool operator==(const Read&) const = default;
};

std::vector<Read> ReadAll(platform::HKEY key) {
    std::vector<Read> values;
    for (const char* name : kNames) {
        Read r;
        DWORD size = 0;
        r.result = platform::RegQueryValueExA(key, name, &r.type, nullptr, &size);
        if (r.result == platform::ERROR_SUCCESS) {
            r.data.resize(size + 1);
            DWORD got = size;
            r.result = platform::RegQueryValueExA(key, name, &r.type, r.data.data(), &got);
            r.data.resize(got);
        }
        values.push_back(r);
    }
    return values;
}

// The folder of HKEY_CURRENT_USER\Software\<kKey>, made once.
const std::string& KeyFolder(const std::string& config) {
    static const std::string folder = [&] {
        if (setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0) std::abort();
        CRegProfile profile;
        if (!profile.Create(kKey)) std::abort();
        // Blanks in key names are written %20 in folder names.
        return platform::RegistryRootFolder(platform::HKEY_CURRENT_USER) +
               "/Software/varentioEx%20demo";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFolder scratch("vxregistryfuzz");
    const std::string path = KeyFolder(scratch.Path()) + "/values.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) std::abort();

    CRegProfile profile;
    if (!profile.Open(kKey)) std::abort();
    char folder[4096];
    profile.GetString("Install folder", folder, sizeof folder);
    profile.GetString("Install folder", folder, 4);
    uint32_t number = 0;
    profile.GetDWORD("Value", &number);
    uint32_t bytes = 0;
    if (profile.GetBinary("a", nullptr, &bytes) && bytes <= 4096) {
        std::vector<uint8_t> buffer(bytes);
        profile.GetBinary("a", buffer.data(), &bytes);
    }

    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "Software\\varentioEx demo", 0,
                                platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS)
        std::abort();
    std::vector<Read> before = ReadAll(key);
    if (!profile.SetDWORD("Value", 0x12345678)) std::abort();
    std::vector<Read> after = ReadAll(key);
    platform::RegCloseKey(key);
    before[4] = {platform::ERROR_SUCCESS, platform::REG_DWORD, {0x78, 0x56, 0x34, 0x12}};
    if (before != after) __builtin_trap();
    return 0;
}
