// Feeds arbitrary bytes to the RIFF WAVE scanner and the format parser, the readers of every
// WAV file the sound objects open.
#include <cstddef>
#include <cstdint>

#include "engine/RiffScanner.h"
#include "platform/dsound/WaveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool readData : {true, false}) {
        MemoryRiffSource source(std::span<const uint8_t>(data, size));
        RiffWave wave;
        if (!ScanRiffWave(source, readData, wave)) continue;
        platform::WaveFormat format;
        if (platform::WaveFormat::Parse(wave.format, format)) {
            uint16_t blockSize = 0;
            format.ReadU16At(24, blockSize);
            (void)format.Bytes();
        }
    }
    return 0;
}
