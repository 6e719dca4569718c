#include "platform/ZeroedBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/AddressSanitizer.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under AddressSanitizer every block comes from calloc, so that a write past a buffer's end
// meets a red zone instead of the rest of a mapping.
#if defined(__linux__) && !defined(VX_ADDRESS_SANITIZER)
#define VX_MAP_LARGE_BLOCKS 1
#else
#define VX_MAP_LARGE_BLOCKS 0
#endif

namespace platform {

namespace {

#if VX_MAP_LARGE_BLOCKS
size_t RoundUp(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

// The block is mapped in whole huge pages: a last part of small pages would cost a fault
// each again, for at most 2 MB more address space (and memory, where the system gives the
// huge page).
size_t MappedBytes(size_t bytes) {
    return RoundUp(bytes, ZeroedBuffer::kHugePageBytes);
}

// Maps `bytes` (whole huge pages) starting on a huge-page boundary: a mapping one huge page
// longer is made and the slack on both sides given back.
void* MapAligned(size_t bytes) {
    const size_t length = bytes + ZeroedBuffer::kHugePageBytes;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    auto* first = static_cast<uint8_t*>(mapping);
    auto* start = reinterpret_cast<uint8_t*>(
        RoundUp(reinterpret_cast<uintptr_t>(first), ZeroedBuffer::kHugePageBytes));
    const size_t head = static_cast<size_t>(start - first);
    if (head != 0) {
        munmap(first, head);
    }
    if (const size_t tail = length - head - bytes; tail != 0) {
        munmap(start + bytes, tail);
    }
#if defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are off, the block is ordinary pages.
    madvise(start, bytes, MADV_HUGEPAGE);
#endif
    return start;
}
#endif

}  // namespace

ZeroedBuffer::ZeroedBuffer(size_t bytes) : m_bytes(bytes) {
#if VX_MAP_LARGE_BLOCKS
    if (bytes >= kHugePageBytes && bytes <= SIZE_MAX - 2 * kHugePageBytes) {
        m_data = MapAligned(MappedBytes(bytes));
        m_mapped = m_data != nullptr;
    }
#endif
    if (!m_data) {
        m_data = std::calloc(bytes != 0 ? bytes : 1, 1);
    }
    if (!m_data) {
        throw std::bad_alloc();
    }
}

ZeroedBuffer::~ZeroedBuffer() {
    Free();
}

ZeroedBuffer::ZeroedBuffer(ZeroedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_mapped(std::exchange(other.m_mapped, false)) {}

ZeroedBuffer& ZeroedBuffer::operator=(ZeroedBuffer&& other) noexcept {
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void ZeroedBuffer::Free() noexcept {
    if (!m_data) {
        return;
    }
#if VX_MAP_LARGE_BLOCKS
    if (m_mapped) {
        munmap(m_data, MappedBytes(m_bytes));
        m_data = nullptr;
        return;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
}

}  // namespace platform
