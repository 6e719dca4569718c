// The little of GDI the picture writers need: a 32-bit bitmap record and BitBlt between device
// contexts over 32-bit pixels (the surfaces' and CSurface's).
#pragma once

#include <cstdint>

#include "platform/BaseTypes.h"

// A 32-bit top-down bitmap: pixels 0xAARRGGBB, `pitch` pixels from one row to the next.
struct BitmapRecord {
    uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};
using HBITMAP = BitmapRecord*;

constexpr uint32_t SRCCOPY = 0x00CC0020;

// Copies a w x h block from (sx, sy) of `source` to (x, y) of `destination`, clipped to both;
// only SRCCOPY is supported. False for a missing context or another operation.
bool BitBlt(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy,
            uint32_t operation);
