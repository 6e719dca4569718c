/*
 * Copies a block of 32-bit pixels between two device contexts row by row with memcpy, after
 * clipping it against both bitmaps.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

bool BitBlt(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy,
            uint32_t operation) {
    if (!destination || !source || operation != SRCCOPY) return false;
    // Clip the block to the source and the destination.
    if (x < 0) w += x, sx -= x, x = 0;
    if (y < 0) h += y, sy -= y, y = 0;
    if (sx < 0) w += sx, x -= sx, sx = 0;
    if (sy < 0) h += sy, y -= sy, sy = 0;
    w = std::min({w, destination->width - x, source->width - sx});
    h = std::min({h, destination->height - y, source->height - sy});
    for (int row = 0; row < h; ++row) {
        std::memcpy(
            destination->bits + static_cast<ptrdiff_t>(y + row) * destination->pitch + x * 4,
            source->bits + static_cast<ptrdiff_t>(sy + row) * source->pitch + sx * 4,
            static_cast<size_t>(w) * 4);
    }
    return true;
}
