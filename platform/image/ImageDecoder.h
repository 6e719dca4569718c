// BMP, PNG, JPEG and TGA pictures through stb_image. Every picture the program decodes with it
// comes through here, so that data the decoder would mishandle is refused before it sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageInfo {
    int width = 0;
    int height = 0;
    bool alpha = false;  // the picture has an alpha channel
};

// What the decoder takes a picture for, by its leading bytes. Tga stands for anything else: a TGA
// has no signature, and the decoder tries all other data as one.
enum class ImageFormat { Bmp, Png, Jpeg, Tga };
ImageFormat ImageFormatOf(const uint8_t* data, size_t size);

// The picture's size and whether it has alpha; false for data that is not a picture of these
// formats, data the decoder would mishandle, or a picture with a side above maxSide.
bool ReadImageInfo(const uint8_t* data, size_t size, int maxSide, ImageInfo* info);
// The same, and the pixels as R, G, B, A bytes, rows from the top.
bool DecodeImage(const uint8_t* data, size_t size, int maxSide, ImageInfo* info,
                 std::vector<uint8_t>* rgba);
