/*
 * Decodes RLE8 and RLE4 BMP files into top-down A8R8G8B8 pixels. ReadHeader pulls the
 * little-endian file and info-header fields, and IsRleBitmap accepts only 8-bit RLE8 or 4-bit
 * RLE4. DecodeRleBitmap bounds-checks the sizes and palette, builds an opaque palette, then plays
 * the run-length stream into rows counted from the bottom, which are flipped as they are written.
 */
#include "platform/d3dx/RleBitmap.h"

namespace d3dx {
namespace {

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
// Larger sides are refused before any pixel buffer is allocated.
constexpr int32_t kMaxSide = 16384;

uint32_t U16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

struct Header {
    uint32_t dataOffset, headerSize, compression, bitCount, colorsUsed;
    int32_t width, height;
};

bool ReadHeader(const uint8_t* data, size_t size, Header* h) {
    // 54 bytes is the 14-byte file header plus a 40-byte info header, which is enough for every
    // field read below.
    if (size < 54 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    h->dataOffset = U32(data + 10);
    h->headerSize = U32(data + 14);
    h->width = static_cast<int32_t>(U32(data + 18));
    h->height = static_cast<int32_t>(U32(data + 22));
    h->bitCount = U16(data + 28);
    h->compression = U32(data + 30);
    h->colorsUsed = U32(data + 46);
    // An info header of at least 40 bytes is large enough to really contain the compression and
    // colour-count fields read above.
    return h->headerSize >= 40;
}

}  // namespace

bool IsRleBitmap(const uint8_t* data, size_t size) {
    Header h;
    return ReadHeader(data, size, &h) && ((h.compression == kRle8 && h.bitCount == 8) ||
                                          (h.compression == kRle4 && h.bitCount == 4));
}

bool DecodeRleBitmap(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width,
                     int* height) {
    Header h;
    if (!IsRleBitmap(data, size) || !ReadHeader(data, size, &h)) {
        return false;
    }
    // RLE bitmaps are stored bottom-up only.
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide) {
        return false;
    }
    uint32_t maxColors = 1u << h.bitCount;
    // A zero or oversized colour count means the full 2^bitCount entries, for example 16 for RLE4.
    uint32_t colors = h.colorsUsed == 0 || h.colorsUsed > maxColors ? maxColors : h.colorsUsed;
    size_t paletteAt = 14 + static_cast<size_t>(h.headerSize);
    // The palette follows the info header at 14 + headerSize, with 4 bytes per entry, so RLE4 with
    // 16 colours needs 64 bytes there.
    if (paletteAt > size || (size - paletteAt) / 4 < colors || h.dataOffset > size) {
        return false;
    }
    uint32_t palette[256] = {};
    for (uint32_t i = 0; i < colors; ++i) {
        // Entries are stored blue, green, red, reserved. Read little-endian, the low three bytes
        // give 0xRRGGBB, and the reserved byte is replaced by opaque alpha.
        palette[i] = 0xFF000000u | (U32(data + paletteAt + 4 * i) & 0xFFFFFFu);
    }
    pixels->assign(static_cast<size_t>(h.width) * h.height, 0xFF000000u);
    int32_t x = 0, y = 0;  // y counts rows from the bottom
    // Writes column x of row y, counted from the bottom, into top-down order. Pixels outside the
    // image are dropped, but x still advances.
    auto put = [&](uint32_t index) {
        if (x < h.width && y < h.height) {
            (*pixels)[static_cast<size_t>(h.height - 1 - y) * h.width + x] = palette[index & 0xFF];
        }
        ++x;
    };
    const uint8_t* p = data + h.dataOffset;
    const uint8_t* end = data + size;
    bool four = h.compression == kRle4;
    while (end - p >= 2) {
        uint32_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                // A run repeats value count times; RLE4 alternates the high and low nibble, so
                // count 5 with 0x12 gives 1,2,1,2,1.
                put(four ? ((i % 2) ? value & 0xF : value >> 4) : value);
            }
        } else if (value == 0) {
            // Escape 0 ends the row.
            x = 0;
            ++y;
        } else if (value == 1) {
            *width = h.width;
            *height = h.height;
            return true;
        } else if (value == 2) {
            // Escape 2 is a delta: the next two bytes move x right and y up.
            if (end - p < 2) {
                return false;
            }
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Escape 3 or more copies that many literal pixels, padded to an even byte count: RLE4
            // with 5 pixels uses 3 bytes plus one pad byte.
            size_t bytes = four ? (value + 1) / 2 : value;
            size_t padded = (bytes + 1) & ~size_t{1};
            if (static_cast<size_t>(end - p) < padded) {
                return false;
            }
            for (uint32_t i = 0; i < value; ++i) {
                put(four ? ((i % 2) ? p[i / 2] & 0xF : p[i / 2] >> 4) : p[i]);
            }
            p += padded;
        }
        // Decoding stops once the rows run past the image.
        if (y > h.height) {
            break;
        }
    }
    // A bitmap whose end marker is missing keeps what was decoded.
    *width = h.width;
    *height = h.height;
    return true;
}

}  // namespace d3dx
