/*
 * Decodes an image file held in memory into top-down A8R8G8B8 pixels, reports its size and format,
 * and copies it into a surface with nearest-neighbour scaling and an optional colour key. Decode
 * is the shared path: a run-length bitmap goes through its own decoder, and every other file goes
 * through the general image decoder. Info queries ask Decode for pixels only when the data is a
 * run-length bitmap. Loading into a surface runs the surface's held draws before writing its bits
 * directly, then marks it written.
 */
#include "platform/d3dx/D3DX9.h"

#include <climits>
#include <vector>

#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/PixelFormat.h"
#include "platform/d3dx/RleBitmap.h"
#include "platform/image/ImageDecoder.h"

namespace {

constexpr int kMaxSide = 16384;

struct Picture {
    std::vector<uint32_t> pixels;  // A8R8G8B8, top-down
    int width = 0;
    int height = 0;
    bool alpha = false;
    D3DXIMAGE_FILEFORMAT format = D3DXIFF_BMP;
};

// Anything the decoder does not identify as BMP, PNG or JPEG is reported as TGA.
D3DXIMAGE_FILEFORMAT FileFormat(const uint8_t* p, size_t size) {
    switch (ImageFormatOf(p, size)) {
        case ImageFormat::Bmp:
            return D3DXIFF_BMP;
        case ImageFormat::Png:
            return D3DXIFF_PNG;
        case ImageFormat::Jpeg:
            return D3DXIFF_JPG;
        case ImageFormat::Tga:
            break;
    }
    return D3DXIFF_TGA;
}

// Rejects null data, empty data and sizes above INT_MAX before reading. With pixels false, only
// width, height and alpha are filled.
bool Decode(const void* data, UINT size, Picture* out, bool pixels) {
    if (!data || size == 0 || size > INT_MAX) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->format = FileFormat(bytes, size);
    // This path ignores the pixels flag and never sets alpha, so such images report X8R8G8B8.
    if (d3dx::IsRleBitmap(bytes, size)) {
        return d3dx::DecodeRleBitmap(bytes, size, &out->pixels, &out->width, &out->height);
    }
    ImageInfo info;
    std::vector<uint8_t> rgba;
    if (!(pixels ? DecodeImage(bytes, size, kMaxSide, &info, &rgba)
                 : ReadImageInfo(bytes, size, kMaxSide, &info))) {
        return false;
    }
    out->width = info.width;
    out->height = info.height;
    out->alpha = info.alpha;
    if (!pixels) {
        return true;
    }
    out->pixels.resize(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    const uint8_t* p = rgba.data();
    for (uint32_t& pixel : out->pixels) {
        // The decoder gives R, G, B, A bytes; they are repacked with alpha on top. For example,
        // bytes 10 20 30 FF become 0xFF102030.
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
    // The source rectangle must be non-empty and lie inside the picture. The destination rectangle
    // was already checked against the surface with Contains.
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
        // Nearest-neighbour sampling in 64-bit to avoid overflow. For sh=100 and dh=50, y=3 reads
        // row 6. For sh=2 and dh=5, rows 0 through 4 read 0,0,0,1,1.
        int sy = from.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
        uint8_t* row =
            destination->Bits() + static_cast<ptrdiff_t>(to.top + y) * destination->Pitch();
        for (int x = 0; x < dw; ++x) {
            int sx = from.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
            uint32_t pixel = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
            // The key is compared with the whole A8R8G8B8 value, alpha included. Matching pixels
            // become 0, and a key of 0 disables keying.
            if (colorKey != 0 && pixel == colorKey) {
                pixel = 0;
            }
            // WritePixel converts the A8R8G8B8 value to the surface's format.
            d3d9::WritePixel(destination->Format(), row + static_cast<ptrdiff_t>(to.left + x) * bpp,
                             pixel);
        }
    }
    destination->MarkWritten();
    // The info describes the whole decoded picture, not the copied rectangle.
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
