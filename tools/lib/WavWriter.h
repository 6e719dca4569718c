// Builds RIFF WAVE files for tests and demo data: chunks in any order, extra chunks, and
// compressed formats with their codec bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dsound/WaveFormat.h"

class WavWriter {
public:
    // Appends a chunk as written: id, size, contents (no pad byte is added after an odd size).
    WavWriter& Chunk(std::string_view id, std::span<const uint8_t> contents);
    WavWriter& Format(const platform::WaveFormat& format);
    WavWriter& Data(std::span<const uint8_t> data);
    // The file: "RIFF", size, "WAVE" and the chunks in the order given.
    std::vector<uint8_t> Build() const;

    // The usual file: "fmt " then "data".
    static std::vector<uint8_t> Make(const platform::WaveFormat& format,
                                     std::span<const uint8_t> data);

private:
    std::vector<uint8_t> m_chunks;
};

// Deterministic 16-bit test signals, interleaved.
// A sine of `hz` at `amplitude` (0-32767) on every channel.
std::vector<uint8_t> MakeSine16(uint32_t rate, uint16_t channels, uint32_t frames, double hz,
                                int amplitude);
// A ramp that gives every frame a distinct value: sample i of channel c is
// (i * 7 + c * 1000) mod 65536 as a signed value, so a position in a stream can be read back.
std::vector<uint8_t> MakeRamp16(uint16_t channels, uint32_t frames);
