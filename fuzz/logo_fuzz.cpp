// logo.conf from any bytes, read from data.fpk as the logo stage reads it, and the picture and
// voice of every entry chosen for every navigator voice character, on the days its first voices
// name and on a day none names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Keep.h"
#include "ScratchFolder.h"
#include "screens/Logo.h"
#include "tools/lib/FpkWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFolder scratch("vxlogofuzz");
    // A scrambled index keeps the stored flags: the file is read as it stands.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    writer.Add("logo.conf", std::span<const uint8_t>(data, size));
    if (!writer.WriteTo("data.fpk")) std::abort();

    if (!LoadLogoConf()) return 0;
    size_t chosen = 0;
    for (const LogoEntry& entry : LogoEntries()) {
        for (int32_t character = -1; character <= 13; ++character) {
            chosen += ChooseLogoVoice(entry, character, 13, 32).picture.size();
            // The first voices' days: each choice walks all voices already.
            for (size_t v = 0; v < entry.voices.size() && v < 8; ++v) {
                const LogoVoice& voice = entry.voices[v];
                chosen += ChooseLogoVoice(entry, character, voice.month, voice.day).picture.size();
            }
        }
    }
    Keep(chosen);
    return 0;
}
