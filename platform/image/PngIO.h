// PNG files of 32-bit A8R8G8B8 pixels through libpng, and the PNG writer of bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitmapRecord;

// Reads any PNG into top-down A8R8G8B8 pixels. False when the file is missing or not a PNG.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);

// Writes top-down A8R8G8B8 pixels; withAlpha false writes RGB and drops the alpha byte.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              bool withAlpha);

// RGB PNG data of 32-bit pixels (0x??RRGGBB, alpha ignored); `pitch` is the distance between
// rows in pixels. False for an empty picture.
bool EncodePng(const uint32_t* pixels, int width, int height, int pitch, std::vector<uint8_t>& out);

// Writes the bitmap to a file (a game path) as an RGB PNG.
bool SaveBitmapAsPng(BitmapRecord* bitmap, const char* path);
