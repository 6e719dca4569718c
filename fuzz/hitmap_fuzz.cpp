// Hit maps (".hmp") from any bytes, through the button manager as the screens use them: the map
// is packed into data.fpk in a scratch folder, loaded into a context of buttons named by region
// numbers, and the pointer walks over the screen and beyond it, clicking; a context pushed over
// it and popped again makes the manager read the map once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ScratchFolder.h"
#include "core/CButtonManager.h"
#include "tools/lib/FpkWriter.h"

namespace {

constexpr const char kEntry[] = "fuzz.hmp";

ButtonDef Region(int32_t id) {
    ButtonDef def{};
    def.id = id;
    def.screen = {0, 0, 1280, 720};
    return def;
}

const ButtonDef kRegions[] = {Region(0), Region(1), Region(2), Region(7), Region(255)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFolder scratch("vxhitmapfuzz");
    // A scrambled index keeps the stored flags: the map is read as it stands.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    writer.Add(kEntry, std::span<const uint8_t>(data, size));
    if (!writer.WriteTo("data.fpk")) std::abort();

    CButtonManager buttons;
    buttons.Push("MAP");
    if (!buttons.Load(kEntry)) return 0;
    for (const ButtonDef& def : kRegions) buttons.Add(&def);
    uint32_t tick = 0;
    for (int y = -3; y < 724; y += 37) {
        for (int x = -5; x < 1290; x += 53) buttons.Update(++tick, x, y, (x ^ y) & 1);
    }
    buttons.Push("OVER");
    buttons.Pop();
    buttons.Update(++tick, 1, 1, false);
    buttons.GetHoveredId();
    buttons.GetClickedId();
    return 0;
}
