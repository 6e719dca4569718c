// Zero-filled memory for large pixel buffers (surfaces, frames, decoded pictures). A block of
// 2 MB or more is mapped from the system on a 2 MB boundary and offered transparent huge pages:
// its first touch then costs one page fault per 2 MB instead of one per 4 KB, which is most of
// what making a screen-sized buffer costs (on virtual machines a fault takes microseconds).
// Smaller blocks come from calloc. Either way the memory is zero until written, without a pass
// over it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedBuffer(size_t bytes);
    ~ZeroedBuffer();
    ZeroedBuffer(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer& operator=(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    void* data() const { return m_data; }
    size_t size() const { return m_bytes; }

    // Blocks from this size on are mapped with huge pages offered.
    static constexpr size_t kHugePageBytes = size_t{2} << 20;

private:
    void Free() noexcept;

    void* m_data = nullptr;
    size_t m_bytes = 0;
    bool m_mapped = false;  // from mmap (m_bytes rounded up to whole huge pages), else calloc
};

// A zero-filled array of plain values in a ZeroedBuffer.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "zero bytes must be a valid value");

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t count) : m_buffer(Bytes(count)), m_count(count) {}
    ZeroedArray(ZeroedArray&& other) noexcept
        : m_buffer(std::move(other.m_buffer)), m_count(std::exchange(other.m_count, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        m_buffer = std::move(other.m_buffer);
        m_count = std::exchange(other.m_count, 0);
        return *this;
    }

    T* data() { return static_cast<T*>(m_buffer.data()); }
    const T* data() const { return static_cast<const T*>(m_buffer.data()); }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + m_count; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_count; }

private:
    static size_t Bytes(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return count * sizeof(T);
    }

    ZeroedBuffer m_buffer;
    size_t m_count = 0;
};

}  // namespace platform
