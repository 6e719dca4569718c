#include "platform/image/PngIO.h"

#include <png.h>

#include <cstring>

#include "platform/File.h"
#include "platform/Gdi.h"

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // BGRA in memory is A8R8G8B8 in a little-endian 32-bit word.
    image.format = PNG_FORMAT_BGRA;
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
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::memcpy(&rgb[i * 3], &pixels[i], 3);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool EncodePng(const uint32_t* pixels, int width, int height, int pitch,
               std::vector<uint8_t>& out) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return false;
    // Packed BGR rows: the pixels' alpha byte means nothing here.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> bgr(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        uint8_t* dst = &bgr[static_cast<size_t>(y) * rowBytes];
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[0] = static_cast<uint8_t>(row[x]);
            dst[1] = static_cast<uint8_t>(row[x] >> 8);
            dst[2] = static_cast<uint8_t>(row[x] >> 16);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr)) {
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bgr.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool SaveBitmapAsPng(BitmapRecord* bitmap, const char* path) {
    if (!bitmap || !path) return false;
    std::vector<uint8_t> bytes;
    return EncodePng(bitmap->bits, bitmap->width, bitmap->height, bitmap->pitch, bytes) &&
           platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}
