// The identity file id.ddf from any bytes, read from data.fpk as start-up reads it (every line
// taken apart, broken lines boxed, the game and mode checked), then, when it names this game
// (start-up ends otherwise), its values used as start-up uses them: the registry key is opened
// read-only and the install folder looked up, and a new system data takes the title, mode and
// version; system data written with them must read back as this game's own. The game object is
// made once: reading the file sets every value it keeps, and a new system data replaces the old.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "ScratchFolder.h"
#include "core/CTessera.h"
#include "core/SystemData.h"
#include "engine/CRegProfile.h"
#include "tools/lib/FpkWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFolder scratch("vxddffuzz");
    static const std::unique_ptr<CTessera> game = [&] {
        // The registry lookups stay inside the scratch folder.
        if (setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1) != 0 ||
            setenv("XDG_CONFIG_DIRS", scratch.Path().c_str(), 1) != 0)
            std::abort();
        return std::make_unique<CTessera>();
    }();
    // A scrambled index keeps the stored flags: the file is read as it stands.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    writer.Add("id.ddf", std::span<const uint8_t>(data, size));
    if (!writer.WriteTo("data.fpk")) std::abort();

    if (!game->LoadDataDefinition()) return 0;
    const Settings& s = game->m_settings;
    CRegProfile registry;
    char folder[4096];
    if (registry.OpenReadOnly(s.ddfRegistry.GetString()))
        registry.GetString("Install folder", folder, sizeof folder);
    registry.Close();
    registry.SetRoot(platform::HKEY_USERS, ".DEFAULT\\Software");
    if (registry.OpenReadOnly(s.ddfRegistry.GetString()))
        registry.GetString("Install folder", folder, sizeof folder);

    game->InitSystemData();
    // The flag banks of a new system data are all zero, as those of a new image.
    SystemDataImage image;
    image.header = game->m_sysData;
    SystemDataImage back;
    if (DecodeSystemData(EncodeSystemData(image, 0x13579BDFu), s.ddfTitle.GetString(),
                         s.ddfMode.GetString(), back) != SystemDataStatus::Ok)
        __builtin_trap();
    return 0;
}
