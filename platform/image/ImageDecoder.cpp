#include "platform/image/ImageDecoder.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// A PNG chunk's length, the big-endian word that begins it.
size_t ChunkLength(const uint8_t* chunk) {
    return static_cast<size_t>(chunk[0]) << 24 | static_cast<size_t>(chunk[1]) << 16 |
           static_cast<size_t>(chunk[2]) << 8 | chunk[3];
}

// Calls visit(at, length) for each chunk of a PNG up to IEND, `at` being where the chunk begins
// and `length` that of its data. stb_image grows its buffer to whatever length a chunk claims
// before it looks for the bytes, so a damaged file could make it ask for gigabytes: false when a
// chunk whose length and type are there does not fit in the file. Fewer than 8 bytes left are no
// chunk; the decoder fails there without a large allocation.
template <typename Visit>
bool ForEachPngChunk(const uint8_t* p, size_t size, Visit visit) {
    size_t pos = 8;
    while (pos + 8 <= size) {
        const size_t length = ChunkLength(p + pos);
        if (pos + 12 > size || length > size - pos - 12) return false;
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0) return true;
        visit(pos, length);
        pos += 12 + length;
    }
    return true;
}

// stb_image copies a PNG's first IDAT chunk into a buffer it has not yet made when that chunk is
// empty (a copy of nothing from a null pointer, which the sanitizer stops). An empty IDAT adds no
// byte to the image data, so the decoder gets the file without them. Empty when there is none.
std::vector<uint8_t> WithoutEmptyIdat(const uint8_t* p, size_t size) {
    std::vector<uint8_t> copy;
    size_t copied = 0;
    ForEachPngChunk(p, size, [&](size_t at, size_t length) {
        if (length == 0 && std::memcmp(p + at + 4, "IDAT", 4) == 0) {
            copy.insert(copy.end(), p + copied, p + at);
            copied = at + 12;
        }
    });
    if (copied != 0) copy.insert(copy.end(), p + copied, p + size);
    return copy;
}

// Two faults of stb_image's JPEG decoder are kept from it here:
// - it builds a Huffman table from the 16 code counts of a DHT segment without checking that they
//   come to at most 256 codes, and writes past the table when they do not: every table of every
//   DHT segment the decoder could meet must stay within 256 codes;
// - a scan may name a table no DHT segment has defined, and the decoder then reads a table made of
//   whatever its memory held (indexes past the table's symbols, bit counts below zero): every
//   table a scan decodes with must have been defined before it.
// The walk goes from marker to marker as the decoder does (fill bytes 0xFF before a code, segments
// skipped by their length, entropy-coded data passed over up to the next marker), so it meets
// every DHT and SOS the decoder does.
bool JpegHuffmanTablesUsable(const uint8_t* p, size_t size) {
    constexpr size_t kMaxCodes = 256;
    bool defined[2][4] = {};  // [DC, AC][table]
    bool progressive = false;
    size_t pos = 0;
    while (pos < size) {
        if (p[pos] != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < size && p[pos] == 0xFF) ++pos;
        if (pos >= size) break;
        const uint8_t code = p[pos++];
        // Stuffed zero, TEM, RSTn, SOI and EOI have no length.
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9)) continue;
        if (size - pos < 2) break;
        const size_t length = static_cast<size_t>(p[pos]) << 8 | p[pos + 1];
        if (length < 2) break;
        if (code == 0xC4) {
            // Each table: its class and number, 16 counts, then as many symbols. A table begun
            // inside the segment is read whole, past the segment's end too; past the file's end
            // the decoder reads zeros.
            for (size_t t = pos + 2; t < pos + length && t < size;) {
                size_t codes = 0;
                for (size_t i = t + 1; i <= t + 16 && i < size; ++i) codes += p[i];
                if (codes > kMaxCodes) return false;
                const int tableClass = p[t] >> 4, table = p[t] & 15;
                if (tableClass <= 1 && table <= 3) defined[tableClass][table] = true;
                t += 17 + codes;
            }
        } else if (code >= 0xC0 && code <= 0xC2) {
            progressive = code == 0xC2;
        } else if (code == 0xDA && length >= 3 && size - pos >= 3) {
            // Components, each with its DC and AC table, then the spectral selection and the
            // successive approximation. A baseline scan decodes with both tables; a progressive
            // one with the DC table in a first DC scan and the AC table in an AC scan.
            // A header that does not fit its segment is refused by the decoder itself.
            const size_t count = p[pos + 2];
            const size_t after = pos + 3 + 2 * count;
            if (after + 3 <= size && after + 3 <= pos + length) {
                const bool acScan = p[after] > 0;
                const bool firstDcScan = p[after] == 0 && (p[after + 2] >> 4) == 0;
                for (size_t c = 0; c < count; ++c) {
                    const int dc = p[pos + 4 + 2 * c] >> 4, ac = p[pos + 4 + 2 * c] & 15;
                    if ((!progressive || firstDcScan) && dc <= 3 && !defined[0][dc]) return false;
                    if ((!progressive || acScan) && ac <= 3 && !defined[1][ac]) return false;
                }
            }
        }
        pos = std::min(size, pos + length);
    }
    return true;
}

bool SafeToDecode(const uint8_t* p, size_t size) {
    if (p == nullptr || size == 0 || size > INT_MAX) return false;
    const ImageFormat format = ImageFormatOf(p, size);
    if (format == ImageFormat::Png) return ForEachPngChunk(p, size, [](size_t, size_t) {});
    if (format == ImageFormat::Jpeg) return JpegHuffmanTablesUsable(p, size);
    return true;
}

}  // namespace

ImageFormat ImageFormatOf(const uint8_t* data, size_t size) {
    // The decoder reads a PNG only after all eight bytes of its signature, and a JPEG when its
    // first marker is SOI: 0xFF, any number of fill bytes 0xFF, then 0xD8. Other data that starts
    // with 0xFF (a TGA whose ID field is 255 bytes long) is another format to it.
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0) return ImageFormat::Png;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
    size_t pos = 0;
    while (pos < size && data[pos] == 0xFF) ++pos;
    return pos > 0 && pos < size && data[pos] == 0xD8 ? ImageFormat::Jpeg : ImageFormat::Tga;
}

bool ReadImageInfo(const uint8_t* data, size_t size, int maxSide, ImageInfo* info) {
    int w = 0, h = 0, channels = 0;
    if (info == nullptr || !SafeToDecode(data, size) ||
        !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || w <= 0 ||
        h <= 0 || w > maxSide || h > maxSide) {
        return false;
    }
    *info = {w, h, channels == 2 || channels == 4};
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, int maxSide, ImageInfo* info,
                 std::vector<uint8_t>* rgba) {
    ImageInfo header;
    if (info == nullptr || rgba == nullptr || !ReadImageInfo(data, size, maxSide, &header)) {
        return false;
    }
    const std::vector<uint8_t> cleaned = ImageFormatOf(data, size) == ImageFormat::Png
                                             ? WithoutEmptyIdat(data, size)
                                             : std::vector<uint8_t>();
    if (!cleaned.empty()) {
        data = cleaned.data();
        size = cleaned.size();
    }
    int w = 0, h = 0, channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels || w != header.width || h != header.height) {
        return false;
    }
    rgba->assign(pixels.get(), pixels.get() + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    *info = header;
    return true;
}
