// Converts compressed WAV data (MS ADPCM, IMA ADPCM, MPEG layer 3: every format an installed
// ACM codec decodes) into PCM for the WAV sound objects. Keeps no state between conversions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/acm/Acm.h"

// The input of a conversion: a format, a byte count and the data, all borrowed.
struct WaveDescriptor {
    const platform::WaveFormat* format = nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = nullptr;
};

// The output of a conversion: the PCM format and data, owned.
struct ConvertedWave {
    platform::WaveFormat format;
    uint32_t bytes = 0;
    std::vector<uint8_t> data;
};

class CWaveConv {
public:
    virtual ~CWaveConv() = default;

    // Decodes the input to the PCM format its codec suggests. False (output emptied) when no
    // codec knows the format or any step fails.
    bool Convert(ConvertedWave* output, const WaveDescriptor* input);
    // An opened driver of the first enabled codec that lists `formatTag`, or null. The caller
    // closes it with acmDriverClose.
    platform::HACMDRIVER FindDriver(uint16_t formatTag);
};
