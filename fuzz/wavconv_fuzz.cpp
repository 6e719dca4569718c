// Feeds arbitrary WAV files to the compressed-sound converter the WAV sound objects use: the
// RIFF scan, the format block and the codec's decoding of the data (MS ADPCM, IMA ADPCM, MP3).
#include <cstddef>
#include <cstdint>

#include "engine/CWaveConv.h"
#include "engine/RiffScanner.h"
#include "platform/dsound/WaveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryRiffSource source(std::span<const uint8_t>(data, size));
    RiffWave wave;
    if (!ScanRiffWave(source, true, wave)) return 0;
    platform::WaveFormat format;
    if (!platform::WaveFormat::Parse(wave.format, format)) return 0;
    WaveDescriptor input;
    input.format = &format;
    input.bytes = static_cast<uint32_t>(wave.data.size());
    input.data = wave.data.data();
    ConvertedWave output;
    CWaveConv converter;
    if (converter.Convert(&output, &input) && output.data.size() != output.bytes) __builtin_trap();
    return 0;
}
