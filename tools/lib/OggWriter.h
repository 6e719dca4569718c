// Encodes 16-bit PCM into an Ogg Vorbis file with libvorbisenc, for tests and demo data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Interleaved signed 16-bit little-endian PCM in, the Ogg file out; empty on failure.
// Quality is libvorbisenc's VBR quality (-0.1 to 1.0).
std::vector<uint8_t> EncodeOggVorbis(uint32_t rate, uint16_t channels,
                                     std::span<const uint8_t> pcm16, float quality = 0.4f);
