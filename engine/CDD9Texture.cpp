/*
 * Holds a picture as one or more Direct3D textures (tiles), each covering a placement rectangle of
 * the logical picture, with an optional second texture that carries alpha. Create makes blank
 * tiles. LoadKG decodes run-length data into a 32-bit ARGB buffer, and UploadImageRect writes that
 * buffer into the tiles, staging through system memory for default-pool textures. LoadImage copies
 * a decoded CDD9Surface instead. A clamped texture is smaller than its logical size, and
 * coordinates are scaled into it. DrawPieces sets device state, clips and maps the source onto
 * each tile, and DrawPiece fills a four-vertex buffer and draws one strip per tile.
 */
#include "engine/CDD9Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/CD3D9.h"
#include "engine/CDD9Surface.h"
#include "engine/CKG.h"
#include "platform/ZeroedBuffer.h"

namespace {

// Pictures beyond this many pixels (8192 x 8192, 256 MB as A8R8G8B8) are more than a device of
// the time held for all its textures; they are refused before anything is allocated for them.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// Pretransformed screen positions with diffuse and specular colours and two texture coordinate
// sets; the masked form adds a third set for the mask.
constexpr DWORD kVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD kMaskedVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX3;

// Laid out in FVF order with room for three coordinate sets (48 bytes); unmasked vertices copy
// only the first 40 bytes, which drops the third set.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float uv[3][2];
};
constexpr UINT kVertexSize = 40;
constexpr UINT kMaskedVertexSize = 48;

// A null name is stored as empty, and longer names are cut to 259 characters.
void CopyName(char (&out)[260], const char* name) {
    std::snprintf(out, sizeof out, "%s", name ? name : "");
}

int32_t PowerOfTwoAtLeast(int32_t size) {
    // Starts at 2, so the result is never below 2: 1 gives 2 and 300 gives 512.
    int32_t p = 2;
    while (p < size) {
        p *= 2;
    }
    return p;
}

int32_t PowerOfTwoAtMost(int32_t size) {
    // The largest power of two not above the size: 3000 gives 2048, and sizes below 2 give 1.
    if (size < 2) {
        return 1;
    }
    int32_t p = 1;
    while (p * 2 <= size) {
        p *= 2;
    }
    return p;
}

// The picture's pixel converted into the colour texture's format; false for a format the
// upload does not handle.
bool StoreColor(D3DFORMAT format, uint8_t* out, uint32_t argb) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    auto put16 = [&](uint32_t v) {
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
    };
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            // A8R8G8B8 is the picture's own layout, so the four bytes are copied as they lie.
            std::memcpy(out, &argb, 4);
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8: {
            uint32_t v = a << 24 | b << 16 | g << 8 | r;
            std::memcpy(out, &v, 4);
            return true;
        }
        case D3DFMT_R8G8B8:
            // R8G8B8 is stored blue, green, red in memory.
            out[0] = static_cast<uint8_t>(b);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
            return true;
        case D3DFMT_R5G6B5:
            put16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            // The single alpha bit is set for alpha 128 and above.
            put16((a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            return true;
        case D3DFMT_A4R4G4B4:
            put16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
            return true;
        default:
            return false;
    }
}

// Bytes per pixel of the formats StoreColor writes; 0 for the rest makes FillLevel refuse the
// texture.
int ColorBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            return 4;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return 2;
        default:
            return 0;
    }
}

bool StoreAlpha(D3DFORMAT format, uint8_t* out, uint32_t argb) {
    switch (format) {
        case D3DFMT_A8:
            out[0] = static_cast<uint8_t>(argb >> 24);
            return true;
        case D3DFMT_A4R4G4B4:
            // A4R4G4B4 carries alpha together with colour, so the full colour conversion is used.
            return StoreColor(format, out, argb);
        case D3DFMT_A8R3G3B2:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
            // These two-byte formats keep alpha in the high byte and 0 in the low byte.
            out[0] = 0;
            out[1] = static_cast<uint8_t>(argb >> 24);
            return true;
        default:
            return false;
    }
}

int AlphaBytes(D3DFORMAT format) {
    return format == D3DFMT_A8 ? 1
           : (format == D3DFMT_A4R4G4B4 || format == D3DFMT_A8R3G3B2 || format == D3DFMT_A8P8 ||
              format == D3DFMT_A8L8)
               ? 2
               : 0;
}

// Writes the source rectangle into the locked level, row by row.
bool FillLevel(IDirect3DTexture9* texture, const ImageRect& src, bool alpha) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    // The byte size follows the role, because the same format can be read as an alpha texture or
    // as a colour texture.
    int bytes = alpha ? AlphaBytes(desc.Format) : ColorBytes(desc.Format);
    if (bytes == 0) {
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK))) {
        return false;
    }
    // Copying stops at the smaller of the rectangle and the level, so padding beyond the picture
    // in a power-of-two texture is not written.
    int32_t w = std::min<int32_t>(src.rect.right - src.rect.left, static_cast<int32_t>(desc.Width));
    int32_t h =
        std::min<int32_t>(src.rect.bottom - src.rect.top, static_cast<int32_t>(desc.Height));
    // The picture's own pixel layout needs no conversion: whole rows are copied.
    const bool sameLayout =
        !alpha && (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row =
            static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        // Each source row starts at (top + y) * bufferWidth + left in the picture buffer.
        const uint32_t* in =
            src.pixels + static_cast<size_t>(src.rect.top + y) * src.bufferWidth + src.rect.left;
        if (sameLayout) {
            std::memcpy(row, in, static_cast<size_t>(std::max(w, 0)) * 4);
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* out = row + static_cast<ptrdiff_t>(x) * bytes;
            if (alpha) {
                StoreAlpha(desc.Format, out, in[x]);
            } else {
                StoreColor(desc.Format, out, in[x]);
            }
        }
    }
    texture->UnlockRect(0);
    return true;
}

}  // namespace

bool UploadImageRect(CD3D9* device, IDirect3DTexture9* color, IDirect3DTexture9* alpha,
                     const ImageRect& source) {
    // The rectangle must lie inside the picture buffer. A missing colour texture fails; a missing
    // alpha texture just skips its upload.
    if (!device || !device->m_device || !color || source.rect.left < 0 || source.rect.top < 0 ||
        source.rect.right > source.bufferWidth || source.rect.bottom > source.bufferHeight) {
        return false;
    }
    D3DSURFACE_DESC colorDesc, alphaDesc{};
    if (FAILED(color->GetLevelDesc(0, &colorDesc)) ||
        (alpha && FAILED(alpha->GetLevelDesc(0, &alphaDesc)))) {
        return false;
    }
    // Lockable textures are written directly. The alpha texture is written even when the colour
    // one fails, and either failure gives false.
    if (colorDesc.Pool != D3DPOOL_DEFAULT) {
        bool ok = FillLevel(color, source, false);
        return (!alpha || FillLevel(alpha, source, true)) && ok;
    }
    // Default-pool textures are filled through system-memory staging textures.
    auto upload = [&](IDirect3DTexture9* target, const D3DSURFACE_DESC& desc, bool isAlpha) {
        // Each texture gets its own single-level staging texture of its size and format, released
        // after UpdateTexture has copied it over.
        IDirect3DTexture9* staging = nullptr;
        if (FAILED(device->m_device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format,
                                                   D3DPOOL_SYSTEMMEM, &staging, nullptr))) {
            return false;
        }
        bool ok = FillLevel(staging, source, isAlpha) &&
                  SUCCEEDED(device->m_device->UpdateTexture(staging, target));
        staging->Release();
        return ok;
    };
    bool ok = upload(color, colorDesc, false);
    return (!alpha || upload(alpha, alphaDesc, true)) && ok;
}

CDD9Texture::CDD9Texture() = default;

CDD9Texture::~CDD9Texture() {
    Release();
}

void CDD9Texture::Release() {
    // Both textures of every tile are released. The recipe, logical size, m_loaded and m_clamped
    // stay, so Restore can rebuild.
    for (_TILE& tile : m_tiles) {
        if (tile.color) {
            tile.color->Release();
        }
        if (tile.alpha) {
            tile.alpha->Release();
        }
    }
    m_tiles.clear();
    m_width = m_height = 0;
    m_format = D3DFMT_UNKNOWN;
    m_columns = m_rows = 0;
    m_filter = 0;
    m_clip = false;
}

bool CDD9Texture::Create(CD3D9* device, int width, int height, bool wantAlpha, bool renderTarget,
                         D3DFORMAT format) {
    if (!device || !device->m_device) {
        return false;
    }
    // Recorded before any check; CreateClamped overwrites them after its Create succeeds.
    m_clamped = false;
    m_logicalWidth = width;
    m_logicalHeight = height;
    // Tiles already held make creation fail, so callers Release first.
    if (!m_tiles.empty()) {
        return false;
    }
    Release();
    // Empty sizes and pictures over kMaxPixels are refused before any texture is made.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) {
        m_loaded = false;
        return false;
    }
    m_maxWidth = device->m_maxTextureWidth;
    m_maxHeight = device->m_maxTextureHeight;
    if (format == D3DFMT_UNKNOWN) {
        format = device->GetTextureFormat();
    }
    // With alpha wanted, each tile gets a second texture in the device's alpha format beside the
    // colour texture.
    D3DFORMAT alphaFormat = wantAlpha ? device->GetAlphaTextureFormat() : D3DFMT_UNKNOWN;
    CD3D9::_ADAPTER_INFO info{};
    device->GetAdapterInfo(device->m_adapter, &info);
    bool pow2 = (info.caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    bool square = (info.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;

    D3DPOOL pool = device->m_managedPool ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    DWORD usage = 0;
    // Render targets must sit in the default pool, take the back buffer's format and have no alpha
    // texture.
    if (renderTarget) {
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
        format = device->m_backBufferFormat;
        alphaFormat = D3DFMT_UNKNOWN;
    }

    int32_t textureWidth, textureHeight, columns, rows;
    // A picture within the maximum is one texture, padded up to powers of two when the device
    // needs them: 640x480 gets 1024x512 with scales 0.625 and 0.9375.
    bool single = width <= m_maxWidth && height <= m_maxHeight;
    if (single) {
        textureWidth = pow2 ? PowerOfTwoAtLeast(width) : width;
        textureHeight = pow2 ? PowerOfTwoAtLeast(height) : height;
        columns = rows = 1;
    } else {
        // Larger pictures are cut into tiles of the largest allowed texture size.
        textureWidth = pow2 ? PowerOfTwoAtMost(m_maxWidth) : m_maxWidth;
        textureHeight = pow2 ? PowerOfTwoAtMost(m_maxHeight) : m_maxHeight;
        if (textureWidth < 1 || textureHeight < 1) {
            m_loaded = false;
            return false;
        }
    }
    // A square-only device gets both sides at the larger one before the scale is worked out, so
    // the scale still maps the picture to its part of the texture.
    if (square) {
        textureWidth = textureHeight = std::max(textureWidth, textureHeight);
    }
    if (single) {
        m_scaleU = static_cast<float>(width) / static_cast<float>(textureWidth);
        m_scaleV = static_cast<float>(height) / static_cast<float>(textureHeight);
    } else {
        // Tile counts round up. 3000x1000 with 2048-wide tiles makes 2 columns and 1 row; the last
        // column covers 2048 to 3000, so its u is 952/2048.
        columns = (width + textureWidth - 1) / textureWidth;
        rows = (height + textureHeight - 1) / textureHeight;
    }

    // Only the colour texture's result goes to m_lastResult; running out of video memory retries
    // in the managed pool.
    auto createOne = [&](D3DFORMAT f, IDirect3DTexture9** out, bool noteResult) {
        HRESULT result = device->m_device->CreateTexture(static_cast<UINT>(textureWidth),
                                                         static_cast<UINT>(textureHeight), 1, usage,
                                                         f, pool, out, nullptr);
        if (noteResult) {
            device->m_lastResult = result;
        }
        if (result == D3DERR_OUTOFVIDEOMEMORY) {
            result = device->m_device->CreateTexture(static_cast<UINT>(textureWidth),
                                                     static_cast<UINT>(textureHeight), 1, usage, f,
                                                     D3DPOOL_MANAGED, out, nullptr);
        }
        return SUCCEEDED(result);
    };
    bool ok = true;
    // Creation stops at the first failure.
    for (int32_t row = 0; row < rows && ok; ++row) {
        for (int32_t column = 0; column < columns && ok; ++column) {
            _TILE tile{};
            if (single) {
                tile.placement = {0, 0, width, height};
                tile.u = m_scaleU;
                tile.v = m_scaleV;
            } else {
                int32_t left = column * textureWidth, top = row * textureHeight;
                tile.placement = {left, top, column == columns - 1 ? width : left + textureWidth,
                                  row == rows - 1 ? height : top + textureHeight};
                tile.u = static_cast<float>(tile.placement.right - left) /
                         static_cast<float>(textureWidth);
                tile.v = static_cast<float>(tile.placement.bottom - top) /
                         static_cast<float>(textureHeight);
            }
            ok = createOne(format, &tile.color, true);
            if (ok && alphaFormat != D3DFMT_UNKNOWN) {
                ok = createOne(alphaFormat, &tile.alpha, false);
            }
            // A tile with any texture is kept so that the Release below frees it.
            if (tile.color || tile.alpha) {
                m_tiles.push_back(tile);
            }
        }
    }
    if (!ok) {
        Release();
        m_loaded = false;
        m_clip = false;
        return false;
    }
    // Only a complete creation records the recipe and marks the texture loaded.
    m_format = format;
    m_rows = rows;
    m_columns = columns;
    m_device = device;
    m_wantAlpha = wantAlpha;
    m_width = width;
    m_height = height;
    m_fromFile = false;
    m_createWidth = width;
    m_createHeight = height;
    m_renderTarget = renderTarget;
    m_loaded = true;
    m_clip = false;
    return true;
}

bool CDD9Texture::CreateClamped(CD3D9* device, int width, int height, bool wantAlpha,
                                bool renderTarget, D3DFORMAT format) {
    if (!device) {
        return false;
    }
    if (width <= device->m_maxTextureWidth && height <= device->m_maxTextureHeight) {
        return Create(device, width, height, wantAlpha, renderTarget, format);
    }
    // A larger picture gets one texture at the maximum size, and its logical size is set back to
    // the full picture so draws scale coordinates into it. 4096x1024 with a 2048 maximum makes a
    // 2048x1024 texture.
    if (!Create(device, std::min(width, device->m_maxTextureWidth),
                std::min(height, device->m_maxTextureHeight), wantAlpha, renderTarget, format)) {
        return false;
    }
    m_clamped = true;
    m_logicalWidth = width;
    m_logicalHeight = height;
    return true;
}

bool CDD9Texture::LoadKG(CD3D9* device, const char* file, const char* archive, bool clamp) {
    // Unlike LoadImage, held tiles are released first; m_loaded stays false until the whole load
    // succeeds.
    Release();
    m_loaded = false;
    if (!device) {
        return false;
    }
    CKG kg;
    if (!kg.Load(file, archive)) {
        return false;
    }
    int32_t width = kg.GetWidth(), height = kg.GetHeight();
    // The header's size is a claim of a few bytes; the whole picture is unpacked at that size
    // even when the texture is clamped.
    if (int64_t{width} * height > kMaxPixels) {
        return false;
    }
    // Clamped when the caller asks or when the device's m_singleTexture is set; either way the
    // texture is made with an alpha texture.
    bool clamped = clamp || device->m_singleTexture;
    bool created = clamped ? CreateClamped(device, width, height, true, false, D3DFMT_UNKNOWN)
                           : Create(device, width, height, true, false, D3DFMT_UNKNOWN);
    if (!created) {
        return false;
    }

    // Transparent runs are skipped: they stay zero.
    platform::ZeroedArray<uint32_t> pixels(static_cast<size_t>(width) * height);
    const uint8_t* data = kg.GetData();
    const uint32_t packed = kg.GetPackedSize();
    for (int32_t row = 0; row < height; ++row) {
        // Each row is decoded from its own offset, so a row cut short does not shift the next one.
        uint32_t at = kg.GetRowOffset(row);
        uint32_t* out = pixels.data() + static_cast<size_t>(row) * width;
        int32_t x = 0;
        // Runs that would pass the row's end or the data's end cut the row off.
        while (x < width && at + 2 <= packed) {
            // A run is an alpha byte and a count byte (0 meaning 256), and a non-zero alpha is
            // followed by count colour triplets. So 00 05 skips five pixels, while FF 02 followed
            // by six bytes sets two opaque pixels.
            uint32_t a = data[at], n = data[at + 1] == 0 ? 256u : data[at + 1];
            at += 2;
            // The count is cut at the row's end, but the data offset still moves past all of the
            // run's triplets.
            int32_t count =
                static_cast<int32_t>(std::min<uint32_t>(n, static_cast<uint32_t>(width - x)));
            if (a == 0) {
                x += count;
                continue;
            }
            // A run whose triplets pass the data's end stops the row, and its remaining pixels
            // stay zero.
            if (packed - at < n * 3) {
                break;
            }
            for (int32_t i = 0; i < count; ++i, ++x) {
                const uint8_t* p = data + at + 3 * i;
                // The triplet's first byte goes to the red position of the A8R8G8B8 value, then
                // green, then blue.
                out[x] = a << 24 | static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            }
            at += n * 3;
        }
    }

    int32_t bufferWidth = width, bufferHeight = height;
    // When the texture is smaller than the picture, the buffer is shrunk to the texture's size by
    // nearest-neighbour: with width 4096 and a 2048 texture, column c reads picture column 2c.
    if (clamped && (m_width < width || m_height < height)) {
        int32_t newWidth = std::min(m_width, width), newHeight = std::min(m_height, height);
        platform::ZeroedArray<uint32_t> resampled(static_cast<size_t>(newWidth) * newHeight);
        for (int32_t r = 0; r < newHeight; ++r) {
            int32_t sy =
                height > newHeight ? static_cast<int32_t>(int64_t{r} * height / newHeight) : r;
            for (int32_t c = 0; c < newWidth; ++c) {
                int32_t sx =
                    width > newWidth ? static_cast<int32_t>(int64_t{c} * width / newWidth) : c;
                resampled[static_cast<size_t>(r) * newWidth + c] =
                    pixels[static_cast<size_t>(sy) * width + sx];
            }
        }
        pixels = std::move(resampled);
        bufferWidth = newWidth;
        bufferHeight = newHeight;
    }
    // Every tile is filled from the same buffer with its own placement; upload failures do not
    // fail the load.
    for (const _TILE& tile : m_tiles) {
        if (tile.color) {
            UploadImageRect(device, tile.color, tile.alpha,
                            {bufferWidth, bufferHeight, pixels.data(), tile.placement});
        }
    }
    m_clip = false;
    m_fromFile = true;
    m_isKG = true;
    CopyName(m_fileName, file);
    CopyName(m_archiveName, archive);
    m_loaded = true;
    return true;
}

bool CDD9Texture::LoadImage(CD3D9* device, const char* file, const char* archive, uint32_t colorKey,
                            bool clamp) {
    // Tiles already held make the load fail, so callers Release first.
    if (!device || !device->m_device || !m_tiles.empty()) {
        return false;
    }
    Release();
    m_loaded = false;
    CDD9Surface loaded;
    // Decoded into a system-memory surface in the texture's own format, which the same-format
    // software copy below needs.
    if (!loaded.LoadFromArchive(device, device->GetTextureFormat(), file, archive, true)) {
        return false;
    }
    // No alpha texture is made, so any alpha stays in the colour texture.
    bool created =
        clamp ? CreateClamped(device, loaded.m_width, loaded.m_height, false, false, D3DFMT_UNKNOWN)
              : Create(device, loaded.m_width, loaded.m_height, false, false, D3DFMT_UNKNOWN);
    if (!created) {
        loaded.Release();
        return false;
    }
    // Each tile receives its placement rectangle of the picture. For a clamped texture that is
    // only the top-left part of the maximum size, copied without scaling.
    for (const _TILE& tile : m_tiles) {
        IDirect3DSurface9* level = nullptr;
        device->m_lastResult = tile.color->GetSurfaceLevel(0, &level);
        if (FAILED(device->m_lastResult)) {
            // A tile whose level cannot be reached is skipped, and the load still succeeds.
            continue;
        }
        const RECT& p = tile.placement;
        RECT destination = {0, 0, p.right - p.left, p.bottom - p.top};
        // Managed textures can be locked, so the level is wrapped and copied in software;
        // default-pool levels are filled by UpdateSurface from the system-memory picture.
        if (device->m_managedPool) {
            CDD9Surface wrapped;
            if (wrapped.Attach(device, level)) {
                wrapped.SoftwareBlt(&destination, &loaded, &p, 0);
                wrapped.Detach();
            }
        } else {
            POINT origin = {0, 0};
            device->m_device->UpdateSurface(loaded.m_surface, &p, level, &origin);
        }
        level->Release();
    }
    loaded.Release();
    m_fromFile = true;
    m_isKG = false;
    CopyName(m_fileName, file);
    CopyName(m_archiveName, archive);
    // The colour key is kept for Restore to pass back.
    m_colorKey = colorKey;
    m_loaded = true;
    m_clip = false;
    return true;
}

bool CDD9Texture::CopyFromSurface(CDD9Surface* source, int, int, const RECT* sourceRect) {
    // The two integer arguments are ignored. The copy always lands at the texture's origin, sized
    // to the whole source surface.
    if (m_tiles.empty() || !source || !source->m_surface) {
        return false;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, source->m_width, source->m_height};
    RECT destination = {0, 0, source->m_width, source->m_height};
    // Clamped: the destination shrinks by the clamp ratio and the source is stretched into tile 0.
    // A 1600-wide source, with texture width 800 and logical width 1600, fills 800 columns.
    if (m_clamped) {
        if (m_width < m_logicalWidth) {
            destination.right = source->m_width * m_width / m_logicalWidth;
        }
        if (m_height < m_logicalHeight) {
            destination.bottom = source->m_height * m_height / m_logicalHeight;
        }
        IDirect3DSurface9* level = nullptr;
        if (FAILED(m_tiles[0].color->GetSurfaceLevel(0, &level))) {
            return false;
        }
        CDD9Surface wrapped;
        bool ok = wrapped.Attach(m_device, level) &&
                  wrapped.StretchBlt(&destination, source, &from, D3DTEXF_NONE);
        wrapped.Detach();
        level->Release();
        return ok;
    }
    bool ok = true;
    // Unclamped: each tile copies the part of the destination it covers. Since the destination
    // starts at 0, those picture coordinates are also the source rectangle.
    for (const _TILE& tile : m_tiles) {
        RECT both = {std::max(tile.placement.left, destination.left),
                     std::max(tile.placement.top, destination.top),
                     std::min(tile.placement.right, destination.right),
                     std::min(tile.placement.bottom, destination.bottom)};
        if (both.left >= both.right || both.top >= both.bottom) {
            continue;
        }
        IDirect3DSurface9* level = nullptr;
        if (FAILED(tile.color->GetSurfaceLevel(0, &level))) {
            ok = false;
            continue;
        }
        CDD9Surface wrapped;
        // The copy is evaluated before ok, so every tile is tried even after a failure.
        ok = wrapped.Attach(m_device, level) &&
             wrapped.Blt(both.left - tile.placement.left, both.top - tile.placement.top, source,
                         &both) &&
             ok;
        wrapped.Detach();
        level->Release();
    }
    return ok;
}

CDD9Surface* CDD9Texture::GetSurface(CDD9Surface& out) {
    // out receives level 0 of the first tile only, and it must hold no surface, since Attach
    // refuses otherwise.
    if (!m_device || m_tiles.empty() || !m_tiles[0].color) {
        return nullptr;
    }
    IDirect3DSurface9* level = nullptr;
    if (FAILED(m_tiles[0].color->GetSurfaceLevel(0, &level))) {
        return nullptr;
    }
    bool attached = out.Attach(m_device, level);
    // out keeps its own reference from Attach; the caller gives it back with Detach.
    level->Release();
    return attached ? &out : nullptr;
}

bool CDD9Texture::Restore(CD3D9* device) {
    // Only a texture that was loaded or created is rebuilt. Its tiles must have been released,
    // because Create and LoadImage refuse held tiles.
    if (!m_loaded) {
        return false;
    }
    if (!m_fromFile) {
        // A blank texture takes the device's current texture format.
        return Create(device, m_createWidth, m_createHeight, m_wantAlpha, m_renderTarget,
                      D3DFMT_UNKNOWN);
    }
    // The names are copied: the loads overwrite the recipe fields they are read from.
    char file[260], archive[260];
    std::memcpy(file, m_fileName, sizeof file);
    std::memcpy(archive, m_archiveName, sizeof archive);
    if (m_isKG) {
        // Rebuilt loads pass no clamp request, so a picture over the maximum comes back as tiles
        // unless the KG path clamps for the device.
        return LoadKG(device, file, archive, false);
    }
    return LoadImage(device, file, archive, m_colorKey, false);
}

// ---- drawing -------------------------------------------------------------------------------

void CDD9Texture::SetBlendMode(int mode, bool checkBlendOp) {
    // Modes 2 and 3 subtract and need the device's blend-operation cap; without it they fall back
    // to mode 0. Modes 0 and 1 add and are not checked.
    IDirect3DDevice9* d = m_device->m_device;
    if (checkBlendOp && mode != 0 && mode != 1) {
        CD3D9::_ADAPTER_INFO info{};
        m_device->GetAdapterInfo(m_device->m_adapter, &info);
        if (!(info.caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP)) {
            mode = 0;
        }
    }
    // The source is always weighted by its alpha. The destination is weighted by inverse source
    // alpha in mode 0, added in mode 1, subtracted from the source in mode 2, and has the source
    // subtracted from it in mode 3.
    static constexpr struct {
        DWORD dest, op;
    } kModes[] = {{D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                  {D3DBLEND_ONE, D3DBLENDOP_ADD},
                  {D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
                  {D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT}};
    // A mode outside 0 to 3 leaves the blend state as it was.
    if (mode < 0 || mode > 3) {
        return;
    }
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, kModes[mode].dest);
    d->SetRenderState(D3DRS_BLENDOP, kModes[mode].op);
}

void CDD9Texture::SetStages(DrawKind kind, bool alphaTextures) {
    IDirect3DDevice9* d = m_device->m_device;
    // Any tint level above 0 switches the picture's colour stage to mixing.
    bool tinted = m_tintLevel > 0;
    auto stage = [&](DWORD s, DWORD colorOp, DWORD c1, DWORD c2, DWORD alphaOp, DWORD a1,
                     DWORD a2) {
        d->SetTextureStageState(s, D3DTSS_COLOROP, colorOp);
        d->SetTextureStageState(s, D3DTSS_COLORARG1, c1);
        d->SetTextureStageState(s, D3DTSS_COLORARG2, c2);
        d->SetTextureStageState(s, D3DTSS_ALPHAOP, alphaOp);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG1, a1);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG2, a2);
    };
    auto disable = [&](DWORD s) {
        d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    };
    // The picture's colour stage, mixing toward the tint colour by the texture factor.
    auto colorStage = [&](DWORD s, DWORD tintFrom, DWORD alphaOp, DWORD a1, DWORD a2) {
        if (tinted) {
            // BLENDFACTORALPHA weights the tint colour by the texture factor's alpha (the tint
            // level) and the picture by the rest, so a level of 128 gives about half of each.
            stage(s, D3DTOP_BLENDFACTORALPHA, tintFrom, D3DTA_TEXTURE, alphaOp, a1, a2);
        } else {
            stage(s, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, alphaOp, a1, a2);
        }
    };
    if (kind != DrawKind::kMasked) {
        // With a separate alpha texture, stage 0 multiplies its alpha by the vertex alpha and
        // stage 1 takes colour from the colour texture. Otherwise one stage takes both from the
        // colour texture.
        if (alphaTextures) {
            stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_MODULATE,
                  D3DTA_DIFFUSE, D3DTA_TEXTURE);
            colorStage(1, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
        } else {
            colorStage(0, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
            disable(1);
        }
        return;
    }
    // Masked: stage 0 samples the mask, and ADDSIGNED gives factor alpha + mask alpha - 0.5. Level
    // 128 keeps about the mask's own alpha, while 255 adds about a half. Vertex alpha is not used.
    stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_ADDSIGNED, D3DTA_TFACTOR,
          D3DTA_TEXTURE);
    // When the picture's alpha has its own texture, stage 1 multiplies it in and stage 2 supplies
    // colour; otherwise stage 1 does both.
    if (alphaTextures) {
        stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_CURRENT,
              D3DTA_TEXTURE);
        colorStage(2, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    } else {
        colorStage(1, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        disable(2);
    }
}

void CDD9Texture::SetFilters() {
    // Stages 0 and 1 always get the same filters.
    IDirect3DDevice9* d = m_device->m_device;
    auto set = [&](D3DSAMPLERSTATETYPE type, DWORD filter) {
        d->SetSamplerState(0, type, filter);
        d->SetSamplerState(1, type, filter);
    };
    // An explicit filter wins. Otherwise rotated draws use linear filtering where the device
    // supports it, and unrotated ones use point sampling; an angle that is a multiple of 256
    // counts as unrotated.
    if (m_filter != 0) {
        set(D3DSAMP_MAGFILTER, static_cast<DWORD>(m_filter));
        set(D3DSAMP_MINFILTER, static_cast<DWORD>(m_filter));
    } else if (m_angle % 256 != 0) {
        CD3D9::_ADAPTER_INFO info{};
        m_device->GetAdapterInfo(m_device->m_adapter, &info);
        if (info.caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) {
            set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        }
        if (info.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) {
            set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        }
    } else {
        set(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        set(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
}

bool CDD9Texture::Draw(const RECT* destination, const RECT* source, bool alphaBlend) {
    // Without alpha blending the mode is -1, which turns blending off; with it, mode 0 is used
    // without the cap check.
    return DrawPieces(DrawKind::kPlain, destination, source, nullptr, nullptr, 0,
                      alphaBlend ? 0 : -1, false);
}

bool CDD9Texture::DrawBlend(const RECT* destination, const RECT* source, int, int mode) {
    // The third argument is ignored; the mode's device support is checked.
    return DrawPieces(DrawKind::kPlain, destination, source, nullptr, nullptr, 0, mode, true);
}

// points holds four x,y pairs: top-left, top-right, bottom-left, bottom-right. The third argument
// is ignored.
bool CDD9Texture::DrawQuad(const int points[8], const RECT* source, int, int mode) {
    if (!points) {
        return false;
    }
    return DrawPieces(DrawKind::kQuad, nullptr, source, points, nullptr, 0, mode, false);
}

bool CDD9Texture::DrawMasked(const RECT* destination, const RECT* source, CDD9Texture* mask,
                             int level) {
    if (!mask) {
        return false;
    }
    // level becomes the texture factor's alpha that shifts the mask; blending uses mode 0.
    return DrawPieces(DrawKind::kMasked, destination, source, nullptr, mask, level, 0, false);
}

// blendMode -1: blending off (Draw without alpha blending).
bool CDD9Texture::DrawPieces(DrawKind kind, const RECT* destination, const RECT* source,
                             const int* points, CDD9Texture* mask, int level, int blendMode,
                             bool checkBlendOp) {
    if (m_tiles.empty() || !m_device || !m_device->m_device) {
        return false;
    }
    IDirect3DDevice9* d = m_device->m_device;
    // A null source means the whole logical picture, even for a clamped texture, which is scaled
    // below.
    RECT src = source ? *source : RECT{0, 0, m_logicalWidth, m_logicalHeight};
    RECT dst{};
    if (kind != DrawKind::kQuad) {
        if (destination) {
            dst = *destination;
        } else if (m_device->m_scaleTexture) {
            dst = {0, 0, m_device->m_letterbox.right - m_device->m_letterbox.left,
                   m_device->m_letterbox.bottom - m_device->m_letterbox.top};
        } else {
            dst = {0, 0, m_device->m_width, m_device->m_height};
        }
        // Each destination edge past the clip rectangle moves the source edge by the same number
        // of pixels, a one-to-one mapping: dst.left of -20 against a clip at 0 moves src.left by
        // 20.
        if (m_clip) {
            const RECT& c = m_clipRect;
            if (c.left > dst.left) {
                src.left += c.left - dst.left;
                dst.left = c.left;
            }
            if (c.top > dst.top) {
                src.top += c.top - dst.top;
                dst.top = c.top;
            }
            if (dst.right > c.right) {
                src.right -= dst.right - c.right;
                dst.right = c.right;
            }
            if (dst.bottom > c.bottom) {
                src.bottom -= dst.bottom - c.bottom;
                dst.bottom = c.bottom;
            }
            // Clipped to nothing counts as success.
            if (src.left >= src.right || src.top >= src.bottom) {
                return true;
            }
        }
    }
    // Clamped textures scale logical coordinates down: with logical 4096 and texture 2048,
    // src.left of 1000 becomes 500.
    if (m_clamped && m_logicalWidth > 0 && m_logicalHeight > 0) {
        src.left = src.left * m_width / m_logicalWidth;
        src.right = src.right * m_width / m_logicalWidth;
        src.top = src.top * m_height / m_logicalHeight;
        src.bottom = src.bottom * m_height / m_logicalHeight;
    }
    bool mirrorX = false, mirrorY = false;
    // A reversed source rectangle means a mirrored plain draw. It is normalised here, and each
    // piece's texture coordinates are swapped.
    if (kind != DrawKind::kMasked && kind != DrawKind::kQuad) {
        if (src.right < src.left) {
            std::swap(src.left, src.right);
            mirrorX = true;
        }
        if (src.bottom < src.top) {
            std::swap(src.top, src.bottom);
            mirrorY = true;
        }
    }
    int32_t srcW = src.right - src.left, srcH = src.bottom - src.top;
    int32_t dstW = dst.right - dst.left, dstH = dst.bottom - dst.top;
    if (srcW <= 0 || srcH <= 0) {
        return true;  // nothing to draw (and no division by an empty size)
    }

    DWORD fvf = kind == DrawKind::kMasked ? kMaskedVertexFVF : kVertexFVF;
    UINT stride = kind == DrawKind::kMasked ? kMaskedVertexSize : kVertexSize;
    IDirect3DVertexBuffer9* raw = nullptr;
    // A fresh four-vertex system-memory buffer per call, shared by all pieces and released by the
    // unique_ptr on every return.
    m_device->m_lastResult =
        d->CreateVertexBuffer(4 * stride, 0, fvf, D3DPOOL_SYSTEMMEM, &raw, nullptr);
    if (FAILED(m_device->m_lastResult)) {
        return false;
    }
    std::unique_ptr<IDirect3DVertexBuffer9, void (*)(IDirect3DVertexBuffer9*)> buffer(
        raw, [](IDirect3DVertexBuffer9* b) { b->Release(); });

    // Device state is set on every call; only masked draws reset theirs at the end.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // Mirroring swaps texture coordinates rather than corners, so rectangles keep their clockwise
    // strip and survive counter-clockwise culling. Quad corners may come in either winding, so
    // culling is off for them.
    d->SetRenderState(D3DRS_CULLMODE, kind == DrawKind::kQuad ? D3DCULL_NONE : D3DCULL_CCW);
    uint32_t factor = static_cast<uint32_t>(kind == DrawKind::kMasked ? level : m_tintLevel);
    // The alpha byte is the level or the tint level and the colour is white: a tint level of 64
    // gives 0x40FFFFFF.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, factor << 24 | 0xFFFFFFu);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Create gives every tile an alpha texture or none, so the first tile decides for all.
    bool alphaTextures = m_tiles[0].alpha != nullptr;
    SetStages(kind, alphaTextures);
    if (blendMode < 0) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    } else {
        SetBlendMode(blendMode, checkBlendOp);
    }
    if (kind != DrawKind::kQuad) {
        SetFilters();
    }
    // The diffuse carries m_alpha as alpha and the tint colour, which the stages set above read.
    m_vertexColor = static_cast<uint32_t>(m_alpha) << 24 | (m_tintRed & 0xFF) << 16 |
                    (m_tintGreen & 0xFF) << 8 | (m_tintBlue & 0xFF);

    bool rotated = kind != DrawKind::kQuad && m_angle % 256 != 0;
    float c = 1.0f, s = 0.0f;
    float cx = 0.0f, cy = 0.0f;
    if (rotated) {
        // 256 steps per turn: m_angle 64 is a quarter turn, about 1.5708 radians.
        float theta = static_cast<float>(m_angle) * 6.283184f / 256.0f;
        c = std::cos(-theta);
        s = std::sin(-theta);
        // The pivot is given in source pixels and scaled to the destination in integer arithmetic:
        // pivot 50 of a 100-wide source drawn 200 wide gives cx = dst.left + 100.
        cx = static_cast<float>(dst.left + m_pivotX * dstW / srcW);
        cy = static_cast<float>(dst.top + m_pivotY * dstH / srcH);
    }

    bool ok = true;
    for (const _TILE& tile : m_tiles) {
        const RECT& t = tile.placement;
        // Tiles that miss the source are skipped; one that only touches an edge yields an empty
        // piece.
        if (t.right < src.left || t.left > src.right || t.top > src.bottom || t.bottom < src.top) {
            continue;
        }
        int32_t x0 = std::max(t.left, src.left), x1 = std::min(t.right, src.right);
        int32_t y0 = std::max(t.top, src.top), y1 = std::min(t.bottom, src.bottom);
        float tileW = static_cast<float>(t.right - t.left),
              tileH = static_cast<float>(t.bottom - t.top);
        // The defaults cover the tile's used part of its texture, and cut edges take their
        // fraction of it. A tile 952 wide with u = 0.465 and src.left = 476 gets uL of about
        // 0.2325.
        float uv[4] = {0.0f, tile.u, 0.0f, tile.v};  // uL, uR, vT, vB
        if (src.left > t.left) {
            uv[0] = static_cast<float>(src.left - t.left) * tile.u / tileW;
        }
        if (src.right < t.right) {
            uv[1] = static_cast<float>(src.right - t.left) * tile.u / tileW;
        }
        if (src.top > t.top) {
            uv[2] = static_cast<float>(src.top - t.top) * tile.v / tileH;
        }
        if (src.bottom < t.bottom) {
            uv[3] = static_cast<float>(src.bottom - t.top) * tile.v / tileH;
        }
        float corners[4][2];  // strip order: top-left, top-right, bottom-left, bottom-right
        if (kind == DrawKind::kQuad) {
            // Each piece is placed on the quadrilateral both across and down.
            float t0 = static_cast<float>(x0 - src.left) / static_cast<float>(srcW);
            float t1 = static_cast<float>(x1 - src.left) / static_cast<float>(srcW);
            float s0 = static_cast<float>(y0 - src.top) / static_cast<float>(srcH);
            float s1 = static_cast<float>(y1 - src.top) / static_cast<float>(srcH);
            // Finds the point at fraction across along the top edge and along the bottom edge,
            // then goes fraction down between them; down is clamped to 0 and 1.
            auto at = [&](float across, float down, float* out) {
                for (int k = 0; k < 2; ++k) {
                    float top = static_cast<float>(points[k]) +
                                static_cast<float>(points[2 + k] - points[k]) * across;
                    float bottom = static_cast<float>(points[4 + k]) +
                                   static_cast<float>(points[6 + k] - points[4 + k]) * across;
                    float value = down <= 0.0f   ? top
                                  : down >= 1.0f ? bottom
                                                 : top + (bottom - top) * down;
                    // Moving back half a pixel aligns pretransformed corners with texel centres in
                    // Direct3D 9.
                    out[k] = value - 0.5f;
                }
            };
            at(t0, s0, corners[0]);
            at(t1, s0, corners[1]);
            at(t0, s1, corners[2]);
            at(t1, s1, corners[3]);
        } else {
            // Corners are the overlap's offset in the source, scaled to the destination and cut to
            // whole pixels. The far edge is measured from the unrounded near edge, so neighbouring
            // pieces meet. A source 100 wide drawn 200 wide, with overlap 0 to 50, gives X0 =
            // dst.left and X1 = dst.left + 100.
            float fx0 = static_cast<float>(dst.left) + static_cast<float>(x0 - src.left) *
                                                           static_cast<float>(dstW) /
                                                           static_cast<float>(srcW);
            float fy0 = static_cast<float>(dst.top) + static_cast<float>(y0 - src.top) *
                                                          static_cast<float>(dstH) /
                                                          static_cast<float>(srcH);
            float X0 = std::trunc(fx0);
            float X1 = std::trunc(fx0 + static_cast<float>(x1 - x0) * static_cast<float>(dstW) /
                                            static_cast<float>(srcW));
            float Y0 = std::trunc(fy0);
            float Y1 = std::trunc(fy0 + static_cast<float>(y1 - y0) * static_cast<float>(dstH) /
                                            static_cast<float>(srcH));
            float xs[4] = {X0, X1, X0, X1}, ys[4] = {Y0, Y0, Y1, Y1};
            for (int k = 0; k < 4; ++k) {
                // Each corner is turned about (cx, cy) by -theta.
                if (rotated) {
                    float dx = xs[k] - cx, dy = ys[k] - cy;
                    corners[k][0] = c * dx - s * dy + cx - 0.5f;
                    corners[k][1] = s * dx + c * dy + cy - 0.5f;
                } else {
                    corners[k][0] = xs[k] - 0.5f;
                    corners[k][1] = ys[k] - 0.5f;
                }
            }
            if (mirrorX) {
                std::swap(uv[0], uv[1]);
            }
            if (mirrorY) {
                std::swap(uv[2], uv[3]);
            }
        }
        // One failed piece does not stop the others, but it makes the result false.
        if (!DrawPiece(kind, tile, corners, uv, mask, buffer.get())) {
            ok = false;
        }
    }
    if (kind == DrawKind::kMasked) {
        // Masked draws leave stages 1 and 2 disabled, alpha testing off and no texture bound;
        // other kinds leave their state as set.
        for (DWORD stage = 1; stage < 3; ++stage) {
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        for (DWORD stage = 0; stage < 3; ++stage) {
            d->SetTexture(stage, nullptr);
        }
    }
    return ok;
}

bool CDD9Texture::DrawPiece(DrawKind kind, const _TILE& tile, const float (*corners)[2],
                            const float uv[4], CDD9Texture* mask, IDirect3DVertexBuffer9* buffer) {
    IDirect3DDevice9* d = m_device->m_device;
    bool masked = kind == DrawKind::kMasked;
    // A mask without a colour texture skips the piece yet counts as success.
    if (masked && (mask->m_tiles.empty() || !mask->m_tiles[0].color)) {
        return true;  // no mask: the piece is skipped
    }
    UINT stride = masked ? kMaskedVertexSize : kVertexSize;
    uint8_t* out = nullptr;
    // The whole buffer is locked for each piece, overwriting the previous piece's vertices.
    if (FAILED(buffer->Lock(0, 0, reinterpret_cast<void**>(&out), 0))) {
        return false;
    }
    // Specular carries m_alpha with a white colour.
    D3DCOLOR specular = static_cast<uint32_t>(m_alpha) << 24 | 0xFFFFFFu;
    for (int k = 0; k < 4; ++k) {
        Vertex v{};
        v.x = corners[k][0];
        v.y = corners[k][1];
        v.z = 1.0f;
        v.rhw = 1.0f;
        v.diffuse = m_vertexColor;
        v.specular = specular;
        // k % 2 picks the right column and k / 2 the bottom row, matching the strip order of the
        // corners.
        float u = (k % 2) ? uv[1] : uv[0];
        float tv = (k / 2) ? uv[3] : uv[2];
        if (masked) {
            // The mask's coordinates run 0 to 1 over each piece, so the whole mask is stretched
            // across every tile's piece; sets 1 and 2 carry the picture's coordinates.
            v.uv[0][0] = static_cast<float>(k % 2);
            v.uv[0][1] = static_cast<float>(k / 2);
            v.uv[1][0] = v.uv[2][0] = u;
            v.uv[1][1] = v.uv[2][1] = tv;
        } else {
            v.uv[0][0] = v.uv[1][0] = u;
            v.uv[0][1] = v.uv[1][1] = tv;
        }
        std::memcpy(out + static_cast<size_t>(k) * stride, &v, stride);
    }
    buffer->Unlock();
    d->SetFVF(masked ? kMaskedVertexFVF : kVertexFVF);
    HRESULT result = d->SetStreamSource(0, buffer, 0, stride);
    m_device->m_lastResult = result;
    if (FAILED(result)) {
        return false;
    }
    if (masked) {
        // The mask's alpha: in its alpha texture when it has one (its colour texture then
        // has no alpha channel to read).
        const _TILE& m = mask->m_tiles[0];
        d->SetTexture(0, m.alpha ? m.alpha : m.color);
        // Textures go to the stages SetStages configured: the mask first, then the alpha texture,
        // then the colour texture.
        if (tile.alpha) {
            d->SetTexture(1, tile.alpha);
            d->SetTexture(2, tile.color);
        } else {
            d->SetTexture(1, tile.color);
        }
    } else if (tile.alpha) {
        d->SetTexture(0, tile.alpha);
        d->SetTexture(1, tile.color);
    } else {
        d->SetTexture(0, tile.color);
    }
    // The four strip vertices make two triangles.
    result = d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    m_device->m_lastResult = result;
    return SUCCEEDED(result);
}
