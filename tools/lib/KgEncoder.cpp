/*
 * Turns RGBA pixels into KG bytes. EncodeRow packs a row into alpha runs, and EncodeKg stores each
 * distinct packed row once and points every row at its copy. ReadPngRgba supplies the pixels from
 * a PNG file.
 */
#include "tools/lib/KgEncoder.h"

#include <png.h>

#include <cstring>
#include <map>

#include "engine/ByteWriter.h"
#include "engine/KgFormat.h"

namespace tools {
namespace {

void EncodeRow(const uint8_t* px, uint32_t width, std::vector<uint8_t>& out) {
    uint32_t x = 0;
    while (x < width) {
        // A run is pixels of one alpha value, at most kg::kMaxRun long. Alphas 0,0,255 give bytes
        // 00 02, then FF 01 followed by one pixel's red, green and blue.
        const uint8_t alpha = px[4 * x + 3];
        uint32_t n = 1;
        while (n < kg::kMaxRun && x + n < width && px[4 * (x + n) + 3] == alpha) ++n;
        out.push_back(alpha);
        out.push_back(static_cast<uint8_t>(n));  // 256 is written as 0
        // Fully transparent runs carry no colour bytes.
        if (alpha != 0) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* p = px + 4 * (x + i);
                out.insert(out.end(), {p[0], p[1], p[2]});
            }
        }
        x += n;
    }
}

// Rows by length, then by their bytes: any strict order finds a repeated row.
struct RowLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        // Rows of equal length compare by their bytes; two empty rows count as equal.
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

}  // namespace

std::vector<uint8_t> EncodeKg(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    std::vector<uint8_t> packed;
    std::vector<uint32_t> offsets(height);
    std::map<std::vector<uint8_t>, uint32_t, RowLess> seen;
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < height; ++y) {
        row.clear();
        EncodeRow(rgba.data() + size_t{4} * width * y, width, row);
        // emplace keeps the first offset for a repeated row, so a picture of identical rows packs
        // one row and every offset is 0.
        auto [it, added] = seen.emplace(row, static_cast<uint32_t>(packed.size()));
        if (added) packed.insert(packed.end(), row.begin(), row.end());
        offsets[y] = it->second;
    }
    ByteWriter w;
    w.Bytes(kg::kMagic.data(), kg::kMagic.size());
    w.U16LE(static_cast<uint16_t>(width));
    w.U16LE(static_cast<uint16_t>(height));
    w.U32LE(static_cast<uint32_t>(packed.size()));
    // Header: magic, 16-bit width and height, packed size, then one 32-bit offset per row into the
    // packed data that follows.
    for (uint32_t o : offsets) w.U32LE(o);
    w.Bytes(packed.data(), packed.size());
    return std::move(w.Bytes());
}

bool ReadPngRgba(const std::string& path, uint32_t& width, uint32_t& height,
                 std::vector<uint8_t>& rgba, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE gives the byte count of width × height RGBA pixels at the default row stride.
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // Width and height are set only on success.
    width = image.width;
    height = image.height;
    return true;
}

}  // namespace tools
