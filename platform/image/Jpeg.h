// JPEG pictures through libjpeg-turbo: encoding 32-bit pixels (0x??RRGGBB, alpha ignored) and
// decoding back, and the picture writer of bitmaps, which writes JPEG data whatever the file
// name's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Gdi.h"

// `pitch` is the distance between rows in pixels. False for an empty picture.
bool EncodeJpeg(const uint32_t* pixels, int width, int height, int pitch, int quality,
                std::vector<uint8_t>& out);
// Pixels 0x00RRGGBB, rows from the top; false for data that is not a JPEG picture or one with a
// side above maxSide.
bool DecodeJpeg(const uint8_t* data, size_t size, int maxSide, std::vector<uint32_t>& pixels,
                int& width, int& height);

// Writes the bitmap to a file (a game path) as JPEG at the given quality.
bool SaveBitmapToFile(HBITMAP bitmap, const char* path, int quality);
// The same at quality 80.
bool SaveBitmapAsJpeg(HBITMAP bitmap, const char* path);
