// A bounds-checked little-endian cursor over bytes. Every read checks what is left; a read past
// the end fails, leaves the cursor where it was and marks the reader as failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Failed() const { return m_failed; }
    const uint8_t* Data() const { return m_data; }

    bool Seek(size_t pos) {
        if (pos > m_size) return Fail();
        m_pos = pos;
        return true;
    }
    bool Skip(size_t n) {
        if (n > Remaining()) return Fail();
        m_pos += n;
        return true;
    }

    bool ReadU8(uint8_t& v) { return ReadRaw(&v, 1); }
    bool ReadU16LE(uint16_t& v) {
        uint8_t b[2];
        if (!ReadRaw(b, 2)) return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool ReadU32LE(uint32_t& v) {
        uint8_t b[4];
        if (!ReadRaw(b, 4)) return false;
        v = LoadU32LE(b);
        return true;
    }
    bool ReadS16LE(int16_t& v) {
        uint16_t u;
        if (!ReadU16LE(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool ReadS32LE(int32_t& v) {
        uint32_t u;
        if (!ReadU32LE(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    // Copies n bytes out.
    bool ReadBytes(void* out, size_t n) { return ReadRaw(out, n); }
    // A view of the next n bytes, valid while the underlying buffer lives.
    bool ReadSpan(size_t n, std::span<const uint8_t>& out) {
        if (n > Remaining()) return Fail();
        out = std::span<const uint8_t>(m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    // A fixed-size text field: n bytes, the text ends at the first zero byte (or at n).
    bool ReadFixedString(size_t n, std::string_view& out) {
        std::span<const uint8_t> s;
        if (!ReadSpan(n, s)) return false;
        const char* p = reinterpret_cast<const char*>(s.data());
        out = std::string_view(p, strnlen(p, n));
        return true;
    }

    static uint32_t LoadU32LE(const uint8_t* b) {
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    static uint16_t LoadU16LE(const uint8_t* b) {
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }

private:
    bool ReadRaw(void* out, size_t n) {
        if (n > Remaining()) return Fail();
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Fail() {
        m_failed = true;
        return false;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_failed = false;
};
