// PNG files of 32-bit A8R8G8B8 pixels through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads any PNG into top-down A8R8G8B8 pixels. False when the file is missing or not a PNG.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);

// Writes top-down A8R8G8B8 pixels; withAlpha false writes RGB and drops the alpha byte.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              bool withAlpha);
