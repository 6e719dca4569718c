// Little-endian appending writer, the counterpart of ByteReader for writers of game data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class ByteWriter {
public:
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16LE(uint16_t v) {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32LE(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void S32LE(int32_t v) { U32LE(static_cast<uint32_t>(v)); }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    // A fixed-size text field: the text cut to n bytes, padded with zeros.
    void FixedString(std::string_view s, size_t n) {
        size_t k = s.size() < n ? s.size() : n;
        Bytes(s.data(), k);
        m_bytes.insert(m_bytes.end(), n - k, 0);
    }
    void Zeros(size_t n) { m_bytes.resize(m_bytes.size() + n); }
    // Overwrites 4 bytes at an earlier position (for offsets known only later).
    void PatchU32LE(size_t pos, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    std::vector<uint8_t> m_bytes;
};
