/*
 * Reads and writes PNG files through libpng's simplified API, keeping pixels as 32-bit words whose
 * bytes in memory run B, G, R, A on a little-endian machine.
 */
#include "platform/image/PngIO.h"

#include <png.h>

#include <cstring>

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // BGRA in memory is A8R8G8B8 in a little-endian 32-bit word.
    image.format = PNG_FORMAT_BGRA;
    // One word per pixel; the row stride of 0 passed below makes libpng treat the buffer as packed
    // rows of exactly width pixels, sized from the header read above.
    pixels->resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              bool withAlpha) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    if (withAlpha) {
        return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
    }
    // Without alpha, the first three bytes of each word (B, G, R on a little-endian machine) are
    // packed into three-byte pixels to match PNG_FORMAT_BGR, and the fourth byte is skipped; a 2×1
    // picture gives a 6-byte buffer.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::memcpy(&rgb[i * 3], &pixels[i], 3);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
