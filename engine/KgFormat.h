// The bytes of a KG picture, shared by the loader (CKG), the encoder (tools/lib/KgEncoder) and
// whoever unpacks the rows into pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kg {

// Header: magic, u16 width, u16 height, u32 packed size; then height u32 row offsets (from the
// start of the packed data) and the packed rows.
constexpr std::string_view kMagic = "GCGK";
constexpr size_t kHeaderSize = 12;
// Spare zero bytes kept behind the packed data in memory.
constexpr size_t kSpareBytes = 32;
// A run: u8 alpha, u8 count (0 means 256); alpha 0 is transparent and carries no colour, any
// other alpha is followed by count pixels of red, green, blue.
constexpr uint32_t kMaxRun = 256;

// True when the row starting at `offset` lies inside `size` bytes of packed data and its runs
// end exactly at `width` pixels.
inline bool CheckRow(const uint8_t* data, size_t size, size_t offset, uint32_t width) {
    uint32_t x = 0;
    size_t p = offset;
    while (x < width) {
        if (p > size || size - p < 2) return false;
        const uint32_t alpha = data[p];
        const uint32_t count = data[p + 1] ? data[p + 1] : kMaxRun;
        p += 2;
        if (count > width - x) return false;
        if (alpha != 0) {
            if ((size - p) / 3 < count) return false;
            p += size_t{3} * count;
        }
        x += count;
    }
    return true;
}

// Unpacks a row that CheckRow accepted into `width` A8R8G8B8 pixels (not premultiplied).
inline void DecodeRow(const uint8_t* row, uint32_t width, uint32_t* out) {
    uint32_t* const end = out + width;
    while (out < end) {
        const uint32_t alpha = row[0];
        const uint32_t count = row[1] ? row[1] : kMaxRun;
        row += 2;
        if (alpha == 0) {
            std::memset(out, 0, count * sizeof(uint32_t));
            out += count;
            continue;
        }
        const uint32_t a = alpha << 24;
        for (uint32_t* stop = out + count; out < stop; ++out, row += 3)
            *out = a | (static_cast<uint32_t>(row[0]) << 16) |
                   (static_cast<uint32_t>(row[1]) << 8) | row[2];
    }
}

}  // namespace kg
