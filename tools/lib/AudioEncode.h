// Compressed WAV data for tests: MS ADPCM, IMA ADPCM and MPEG layer 3 made with libavcodec's
// encoders (adpcm_ms, adpcm_ima_wav, libmp3lame), with the format block a WAV file carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsound/WaveFormat.h"

// Encodes interleaved 16-bit PCM as `formatTag` (WAVE_FORMAT_ADPCM, WAVE_FORMAT_IMA_ADPCM or
// WAVE_FORMAT_MPEGLAYER3). False when the encoder is missing or fails.
bool EncodeWaveData(uint16_t formatTag, uint32_t rate, uint16_t channels,
                    std::span<const uint8_t> pcm16, platform::WaveFormat& format,
                    std::vector<uint8_t>& data);
