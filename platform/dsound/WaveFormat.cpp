/*
 * Reads and writes little-endian wave format blocks byte by byte, independent of host byte order,
 * and builds plain PCM formats.
 */
#include "platform/dsound/WaveFormat.h"

namespace platform {

namespace {

uint16_t U16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool WaveFormat::Parse(std::span<const uint8_t> chunk, WaveFormat& out) {
    if (chunk.size() < 16) return false;
    // Resets first, so a 16-byte chunk leaves cbSize at 0 and no codec bytes; a longer chunk keeps
    // every byte past 18 as codec bytes, whatever cbSize says.
    out = WaveFormat{};
    out.wfx.wFormatTag = U16(chunk, 0);
    out.wfx.nChannels = U16(chunk, 2);
    out.wfx.nSamplesPerSec = U32(chunk, 4);
    out.wfx.nAvgBytesPerSec = U32(chunk, 8);
    out.wfx.nBlockAlign = U16(chunk, 12);
    out.wfx.wBitsPerSample = U16(chunk, 14);
    if (chunk.size() >= kWaveFormatExBytes) {
        out.wfx.cbSize = U16(chunk, 16);
        out.extra.assign(chunk.begin() + kWaveFormatExBytes, chunk.end());
    }
    return true;
}

std::vector<uint8_t> WaveFormat::Bytes() const {
    std::vector<uint8_t> out;
    PutU16(out, wfx.wFormatTag);
    PutU16(out, wfx.nChannels);
    PutU16(out, static_cast<uint16_t>(wfx.nSamplesPerSec));
    PutU16(out, static_cast<uint16_t>(wfx.nSamplesPerSec >> 16));
    PutU16(out, static_cast<uint16_t>(wfx.nAvgBytesPerSec));
    PutU16(out, static_cast<uint16_t>(wfx.nAvgBytesPerSec >> 16));
    PutU16(out, wfx.nBlockAlign);
    PutU16(out, wfx.wBitsPerSample);
    // cbSize is written as stored, not recounted from extra.
    PutU16(out, wfx.cbSize);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

bool WaveFormat::ReadU16At(uint32_t offset, uint16_t& value) const {
    // Offset 18 reads extra[0] and extra[1]; with two codec bytes, offset 19 fails because 19 - 18
    // + 2 = 3 exceeds the size.
    if (offset < kWaveFormatExBytes || offset - kWaveFormatExBytes + 2 > extra.size()) return false;
    value = U16(extra, offset - kWaveFormatExBytes);
    return true;
}

WaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WaveFormat f;
    f.wfx.wFormatTag = WAVE_FORMAT_PCM;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.wBitsPerSample = bits;
    // For example 44100 Hz, 2 channels and 16 bits give a block of 4 bytes and 176400 bytes per
    // second; cbSize stays 0.
    f.wfx.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.wfx.nAvgBytesPerSec = rate * f.wfx.nBlockAlign;
    return f;
}

}  // namespace platform
