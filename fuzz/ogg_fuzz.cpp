// Ogg Vorbis from any bytes through the sound objects' read callbacks over an archive entry: the
// voice object (COGGS) decodes the whole entry into its buffer; the streaming object (COGG)
// decodes ahead into its ring, rewinds (a seek through the entry) and decodes again. Input: one
// byte whose lowest bit packs the entry as ZLC2 (literals only: the reader's decoding and its
// seeks are what matter, not the packing) instead of stored, then the Ogg file. The sound device
// is made once, offline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ScratchFolder.h"
#include "engine/CDSObj.h"
#include "engine/COGG.h"
#include "engine/COGGS.h"
#include "engine/FpkFormat.h"
#include "platform/dsound/DSound.h"
#include "tools/lib/FpkWriter.h"

namespace {

// A ZLC2 entry of literal groups: a flag byte 0 and eight bytes as they stand.
std::vector<uint8_t> LiteralZlc2(const uint8_t* data, size_t size) {
    std::vector<uint8_t> entry(fpk::kZlc2Magic.begin(), fpk::kZlc2Magic.end());
    for (int b = 0; b < 4; ++b) entry.push_back(static_cast<uint8_t>(size >> (8 * b)));
    for (size_t i = 0; i < size; ++i) {
        if (i % 8 == 0) entry.push_back(0);
        entry.push_back(data[i]);
    }
    return entry;
}

CDSObj& Device() {
    static CDSObj* device = [] {
        platform::SetDirectSoundOffline(true);
        auto* d = new CDSObj;
        if (!d->Create(nullptr, false)) std::abort();
        return d;
    }();
    return *device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ScratchFolder scratch("vxoggfuzz");
    // A scrambled index keeps the flags: the entry is read as packed here, whatever it begins
    // with.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    if (data[0] & 1)
        writer.AddRaw("0001.ogg", LiteralZlc2(data + 1, size - 1), fpk::kFlagZlc2);
    else
        writer.AddRaw("0001.ogg", std::vector<uint8_t>(data + 1, data + size), fpk::kFlagStored);
    if (!writer.WriteTo("CV01.FPK")) std::abort();

    COGGS voice;
    voice.Load(&Device(), "0001.ogg", "CV01.FPK");
    voice.Release();
    COGG stream;
    if (stream.Load(&Device(), "0001.ogg", "CV01.FPK")) stream.Rewind(0);
    stream.Release();
    return 0;
}
