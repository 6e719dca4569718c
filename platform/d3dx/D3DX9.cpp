#include "platform/d3dx/D3DX9.h"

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
#include <vector>

#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/PixelFormat.h"
#include "platform/d3dx/RleBitmap.h"

namespace {

constexpr int kMaxSide = 16384;

struct Picture {
    std::vector<uint32_t> pixels;  // A8R8G8B8, top-down
    int width = 0;
    int height = 0;
    bool alpha = false;
    D3DXIMAGE_FILEFORMAT format = D3DXIFF_BMP;
};

D3DXIMAGE_FILEFORMAT FileFormat(const uint8_t* p, size_t size) {
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') {
        return D3DXIFF_BMP;
    }
    if (size >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
        return D3DXIFF_PNG;
    }
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8) {
        return D3DXIFF_JPG;
    }
    return D3DXIFF_TGA;
}

// stb_image grows its buffer to whatever length a PNG chunk claims before it looks for the
// bytes, so a damaged file could make it ask for gigabytes. Every chunk must fit in the file.
bool PngChunksFit(const uint8_t* p, size_t size) {
    size_t pos = 8;
    while (pos + 8 <= size) {  // a chunk's length and type are there: its data must be too
        const size_t length = static_cast<size_t>(p[pos]) << 24 |
                              static_cast<size_t>(p[pos + 1]) << 16 |
                              static_cast<size_t>(p[pos + 2]) << 8 | p[pos + 3];
        if (pos + 12 > size || length > size - pos - 12) return false;
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    return true;  // fewer than 8 bytes left: the decoder fails without a large allocation
}

// stb_image builds a JPEG Huffman table from the 16 code counts of a DHT segment without checking
// that they come to at most 256 codes, and writes past the table when they do not. Every table of
// every DHT segment the decoder could meet must stay within 256 codes. The walk goes from marker
// to marker as the decoder does (fill bytes 0xFF before a code, segments skipped by their length,
// entropy-coded data passed over up to the next marker), so it meets every DHT the decoder does.
bool JpegHuffmanTablesFit(const uint8_t* p, size_t size) {
    constexpr size_t kMaxCodes = 256;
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
                t += 17 + codes;
            }
        }
        pos = std::min(size, pos + length);
    }
    return true;
}

bool Decode(const void* data, UINT size, Picture* out, bool pixels) {
    if (!data || size == 0 || size > INT_MAX) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->format = FileFormat(bytes, size);
    if (out->format == D3DXIFF_PNG && !PngChunksFit(bytes, size)) {
        return false;
    }
    // The decoder takes anything that starts with a marker for a JPEG, whatever follows.
    if (bytes[0] == 0xFF && !JpegHuffmanTablesFit(bytes, size)) {
        return false;
    }
    if (d3dx::IsRleBitmap(bytes, size)) {
        return d3dx::DecodeRleBitmap(bytes, size, &out->pixels, &out->width, &out->height);
    }
    int w, h, channels;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels) || w <= 0 ||
        h <= 0 || w > kMaxSide || h > kMaxSide) {
        return false;
    }
    out->width = w;
    out->height = h;
    out->alpha = channels == 2 || channels == 4;
    if (!pixels) {
        return true;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4),
        stbi_image_free);
    if (!rgba || w != out->width || h != out->height) {
        return false;
    }
    out->pixels.resize(static_cast<size_t>(w) * h);
    const stbi_uc* p = rgba.get();
    for (uint32_t& pixel : out->pixels) {
        pixel = static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
        p += 4;
    }
    return true;
}

}  // namespace

BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion) {
    return d3dSdkVersion == D3D_SDK_VERSION && d3dxSdkVersion == D3DX_SDK_VERSION;
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    Picture picture;
    if (!info) {
        return D3DERR_INVALIDCALL;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool rle = data && d3dx::IsRleBitmap(bytes, size);
    if (!Decode(data, size, &picture, rle)) {
        return D3DXERR_INVALIDDATA;
    }
    *info = {static_cast<UINT>(picture.width),
             static_cast<UINT>(picture.height),
             1,
             1,
             picture.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
             D3DRTYPE_TEXTURE,
             picture.format};
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destination, const void*,
                                        const RECT* destRect, const void* data, UINT size,
                                        const RECT* sourceRect, DWORD, D3DCOLOR colorKey,
                                        D3DXIMAGE_INFO* info) {
    if (!destination || !destination->Contains(destRect) ||
        d3d9::BytesPerPixel(destination->Format()) == 0) {
        return D3DERR_INVALIDCALL;
    }
    Picture picture;
    if (!Decode(data, size, &picture, true)) {
        return D3DXERR_INVALIDDATA;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, picture.width, picture.height};
    if (from.left < 0 || from.top < 0 || from.right > picture.width ||
        from.bottom > picture.height || from.left >= from.right || from.top >= from.bottom) {
        return D3DERR_INVALIDCALL;
    }
    RECT to = destRect ? *destRect : destination->Bounds();
    int sw = from.right - from.left, sh = from.bottom - from.top;
    int dw = to.right - to.left, dh = to.bottom - to.top;
    int bpp = d3d9::BytesPerPixel(destination->Format());
    destination->RunHeldDraws();
    for (int y = 0; y < dh; ++y) {
        int sy = from.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
        uint8_t* row =
            destination->Bits() + static_cast<ptrdiff_t>(to.top + y) * destination->Pitch();
        for (int x = 0; x < dw; ++x) {
            int sx = from.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
            uint32_t pixel = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
            if (colorKey != 0 && pixel == colorKey) {
                pixel = 0;
            }
            d3d9::WritePixel(destination->Format(), row + static_cast<ptrdiff_t>(to.left + x) * bpp,
                             pixel);
        }
    }
    destination->MarkWritten();
    if (info) {
        *info = {static_cast<UINT>(picture.width),
                 static_cast<UINT>(picture.height),
                 1,
                 1,
                 picture.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                 D3DRTYPE_TEXTURE,
                 picture.format};
    }
    return D3D_OK;
}
