/*
 * Builds RIFF WAVE files. Each Format or Data call appends a chunk (a four-character id, a
 * little-endian size, then the contents) to m_chunks, and Build wraps them in the RIFF header, so
 * chunks appear in call order. Make runs the usual fmt-then-data sequence. The two generators
 * produce 16-bit little-endian PCM sample data.
 */
#include "tools/lib/WavWriter.h"

#include <cmath>

#include "engine/ByteWriter.h"

WavWriter& WavWriter::Chunk(std::string_view id, std::span<const uint8_t> contents) {
    ByteWriter w;
    w.FixedString(id, 4);
    w.U32LE(static_cast<uint32_t>(contents.size()));
    w.Bytes(contents.data(), contents.size());
    m_chunks.insert(m_chunks.end(), w.Bytes().begin(), w.Bytes().end());
    return *this;
}

WavWriter& WavWriter::Format(const platform::WaveFormat& format) {
    std::vector<uint8_t> bytes = format.Bytes();
    // Plain PCM files carry the 16-byte form of the format.
    if (format.wfx.wFormatTag == platform::WAVE_FORMAT_PCM && format.extra.empty())
        bytes.resize(16);
    return Chunk("fmt ", bytes);
}

WavWriter& WavWriter::Data(std::span<const uint8_t> data) {
    return Chunk("data", data);
}

std::vector<uint8_t> WavWriter::Build() const {
    ByteWriter w;
    w.FixedString("RIFF", 4);
    // The RIFF size counts everything after this field: the "WAVE" tag plus all chunks.
    w.U32LE(static_cast<uint32_t>(m_chunks.size() + 4));
    w.FixedString("WAVE", 4);
    w.Bytes(m_chunks.data(), m_chunks.size());
    return w.Bytes();
}

std::vector<uint8_t> WavWriter::Make(const platform::WaveFormat& format,
                                     std::span<const uint8_t> data) {
    return WavWriter().Format(format).Data(data).Build();
}

std::vector<uint8_t> MakeSine16(uint32_t rate, uint16_t channels, uint32_t frames, double hz,
                                int amplitude) {
    ByteWriter w;
    for (uint32_t i = 0; i < frames; ++i) {
        // Every channel gets the same sample. For example, rate 8000 with hz 1000 repeats every 8
        // frames.
        double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
        auto s = static_cast<int16_t>(std::lround(v));
        for (uint16_t c = 0; c < channels; ++c) w.U16LE(static_cast<uint16_t>(s));
    }
    return w.Bytes();
}

std::vector<uint8_t> MakeRamp16(uint16_t channels, uint32_t frames) {
    ByteWriter w;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            w.U16LE(static_cast<uint16_t>((i * 7u + c * 1000u) & 0xFFFF));
    return w.Bytes();
}
