// A movie decoder input over bytes in memory, for tests and the fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/media/MediaDecoder.h"

namespace tools {

class MemoryMediaInput : public platform::MediaInput {
public:
    // The bytes are borrowed: they must outlive the input.
    explicit MemoryMediaInput(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    int Read(uint8_t* buffer, int length) override {
        size_t n = std::min(static_cast<size_t>(length), m_bytes.size() - m_position);
        if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int>(n);
    }
    bool Seek(int64_t position) override {
        if (position < 0 || static_cast<size_t>(position) > m_bytes.size()) return false;
        m_position = static_cast<size_t>(position);
        return true;
    }
    int64_t Size() override { return static_cast<int64_t>(m_bytes.size()); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
};

}  // namespace tools
