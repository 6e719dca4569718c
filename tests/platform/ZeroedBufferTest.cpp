#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/ZeroedBuffer.h"

using platform::ZeroedArray;
using platform::ZeroedBuffer;

// Every size, on both sides of where blocks start to be mapped: zero throughout, and every byte
// is the block's to write (the sanitizers and the last byte's write see to the bounds).
TEST(ZeroedBufferTest, BlocksOfEverySizeAreZeroAndWhollyWritable) {
    constexpr size_t kHuge = ZeroedBuffer::kHugePageBytes;
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, kHuge - 1, kHuge, kHuge + 1,
                         3 * kHuge + 12345}) {
        ZeroedBuffer block(bytes);
        ASSERT_NE(block.data(), nullptr) << bytes;
        EXPECT_EQ(block.size(), bytes);
        auto* p = static_cast<uint8_t*>(block.data());
        EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; })) << bytes;
        std::fill(p, p + bytes, uint8_t{0xA5});
        if (bytes != 0) {
            EXPECT_EQ(p[bytes - 1], 0xA5) << bytes;
        }
    }
}

// A block belongs to one owner: moving hands it over whole, and a block given a new one frees
// its own (the leak checker of the sanitizer builds sees the small ones).
TEST(ZeroedBufferTest, MovingHandsTheBlockOver) {
    ZeroedArray<uint32_t> frame(ZeroedBuffer::kHugePageBytes / 4 + 7);
    frame[frame.size() - 1] = 0xFF00FF00u;
    const uint32_t* at = frame.data();

    ZeroedArray<uint32_t> shown = std::move(frame);
    EXPECT_EQ(shown.data(), at);
    EXPECT_EQ(shown.size(), ZeroedBuffer::kHugePageBytes / 4 + 7);
    EXPECT_EQ(shown[shown.size() - 1], 0xFF00FF00u);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.data(), nullptr);

    ZeroedArray<uint32_t> small(16);
    small[3] = 7;
    shown = std::move(small);
    EXPECT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[3], 7u);
    EXPECT_EQ(shown[0], 0u);
    shown = ZeroedArray<uint32_t>();
    EXPECT_TRUE(shown.empty());
}

// A count whose size in bytes would wrap around is refused, not given a small block.
TEST(ZeroedBufferTest, AnArrayLargerThanMemoryCanHoldIsRefused) {
    // Four bytes each: this count would come to 4 bytes.
    EXPECT_THROW(ZeroedArray<uint32_t>(SIZE_MAX / 4 + 2), std::bad_alloc);
}
