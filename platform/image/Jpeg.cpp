/*
 * Converts between 32-bit pixels and JPEG bytes through libjpeg, and saves a bitmap as a JPEG
 * file. EncodeJpeg and DecodeJpeg each point libjpeg's error callback at a jmp_buf, so any libjpeg
 * error jumps back into the function, which destroys the codec and returns false. SaveBitmapToFile
 * encodes the bitmap's pixels in memory and then hands the bytes to WriteWholeFileAtomic.
 */
#include "platform/image/Jpeg.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include "platform/File.h"

namespace {

constexpr int kDefaultQuality = 80;

// libjpeg reports errors through a callback that must not return.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// The cast works because `base` is JpegError's first member and `info->err` was set to its
// address, so it points at the whole record.
void OnJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Installed as emit_message for decoding only, so libjpeg's warnings and trace messages are
// dropped instead of printed.
void SilenceJpeg(j_common_ptr, int) {}

}  // namespace

bool EncodeJpeg(const uint32_t* pixels, int width, int height, int pitch, int quality,
                std::vector<uint8_t>& result) {
    // The pitch counts pixels (uint32_t units), not bytes, since rows are stepped as `pixels + y *
    // pitch`.
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return false;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        free(out);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation values within baseline limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            // Red comes from bits 16..23 and the top byte is ignored: 0xFF336699 becomes R 0x33, G
            // 0x66, B 0x99.
            row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated `out` with malloc, so it is copied into the result and released with
    // free.
    result.assign(out, out + outSize);
    free(out);
    return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, int maxSide, std::vector<uint32_t>& pixels,
                int& width, int& height) {
    if (!data || size == 0) return false;
    std::vector<uint8_t> row;  // before setjmp: a jump back must not skip a constructor
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnJpegError;
    error.base.emit_message = SilenceJpeg;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) longjmp(error.jump, 1);
    // The size is checked from the header before jpeg_start_decompress, so oversized pictures are
    // refused without decoding.
    if (info.image_width > static_cast<JDIMENSION>(maxSide) ||
        info.image_height > static_cast<JDIMENSION>(maxSide))
        longjmp(error.jump, 1);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    row.resize(static_cast<size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // The row is addressed before reading, because output_scanline advances with each
        // jpeg_read_scanlines call.
        uint32_t* dst = pixels.data() + static_cast<size_t>(info.output_scanline) * width;
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < width; ++x)
            dst[x] = uint32_t{row[x * 3]} << 16 | uint32_t{row[x * 3 + 1]} << 8 | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool SaveBitmapToFile(HBITMAP bitmap, const char* path, int quality) {
    if (!bitmap || !path) return false;
    std::vector<uint8_t> bytes;
    return EncodeJpeg(bitmap->bits, bitmap->width, bitmap->height, bitmap->pitch, quality, bytes) &&
           platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

bool SaveBitmapAsJpeg(HBITMAP bitmap, const char* path) {
    return SaveBitmapToFile(bitmap, path, kDefaultQuality);
}
