// Wave formats as WAV files and the sound services describe them: the 18-byte WAVEFORMATEX
// fields, and a whole format with the codec bytes that follow the fields.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002;
constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

constexpr uint32_t kWaveFormatExBytes = 18;

// A format block: the fields plus the codec-specific bytes after them (cbSize of them when the
// block holds that many).
struct WaveFormat {
    WAVEFORMATEX wfx;
    std::vector<uint8_t> extra;

    // Reads a "fmt " chunk: at least the 16 bytes of the fields; bytes past the 18-byte header
    // are kept as codec bytes. False when the chunk is too short.
    static bool Parse(std::span<const uint8_t> chunk, WaveFormat& out);
    // The block as stored in a file (18 bytes and the codec bytes).
    std::vector<uint8_t> Bytes() const;
    // A u16 of the block by its byte offset from the block start (codec bytes only); false
    // past the end.
    bool ReadU16At(uint32_t offset, uint16_t& value) const;
};

// 16-bit or 8-bit PCM with the block alignment and byte rate filled in.
WaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);

}  // namespace platform
