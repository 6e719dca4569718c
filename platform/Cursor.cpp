/*
 * Turns cursor and icon files into RGBA images and keeps every cursor record in one process-wide
 * list, so that a handle is a pointer into that list and is checked by searching it.
 * ParseCursorFile reads the file's directory, picks one entry and passes its bytes to the PNG
 * decoder or to DecodeBitmap. CreateCursorFromImage then copies the result into a new record. The
 * SDL cursor of a record is made only when SetCursor first selects it, and is freed by
 * DestroyCursor, which refuses system records such as the shared arrow. SetCursor remembers the
 * current record and whether SDL shows the cursor, so it calls SDL only when one of these changes.
 */
#include "platform/Cursor.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <memory>

#include "platform/File.h"
#include "platform/image/ImageDecoder.h"

namespace platform {

// The object an HCURSOR or HICON points to: a system cursor (systemId set, image empty) or an
// image cursor (systemId -1).
struct CursorRecord {
    CursorImage image;
    int systemId = -1;  // an SDL_SystemCursor for system cursors
    SDL_Cursor* sdl = nullptr;
    // Set on the first attempt even when it fails, so a null sdl is not retried on every
    // SetCursor.
    bool tried = false;  // creation is tried once; drivers without cursors refuse it
};

namespace {

constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr int32_t kPreferredSize = 32;
constexpr int32_t kMaxImageSize = 256;
// The largest image taken: header, 32-bit colour and mask. A cursor file holds a few sizes;
// room for sixteen of the largest is more than any holds, and a larger file is refused unread.
constexpr int64_t kLargestImage =
    40 + int64_t{kMaxImageSize} * kMaxImageSize * 4 + int64_t{kMaxImageSize} * kMaxImageSize / 8;
// Worked through: kLargestImage = 40 + 262144 + 8192 = 270376 bytes, so the limit is 6 + 16 × (16
// + 270376) = 4326278 bytes.
constexpr int64_t kMaxCursorFile = static_cast<int64_t>(kDirHeaderSize) +
                                   16 * (static_cast<int64_t>(kDirEntrySize) + kLargestImage);

struct CursorState {
    std::list<std::unique_ptr<CursorRecord>> records;
    HCURSOR current = nullptr;
    bool shown = true;
};

// The state is built on first use. A std::list never moves its elements, so a record's address,
// its handle, stays valid until DestroyCursor erases it.
CursorState& C() {
    static CursorState state;
    return state;
}

// Little-endian reads that fail outside the buffer.
struct Bytes {
    const uint8_t* data;
    size_t size;
    bool U16(size_t at, uint32_t* v) const {
        // Comparing at with size first keeps size - at from wrapping: with size 5, at 4 leaves 1
        // byte and fails, and at 9 fails at once.
        if (at > size || size - at < 2) return false;
        *v = data[at] | (uint32_t{data[at + 1]} << 8);
        return true;
    }
    bool U32(size_t at, uint32_t* v) const {
        if (at > size || size - at < 4) return false;
        *v = data[at] | (uint32_t{data[at + 1]} << 8) | (uint32_t{data[at + 2]} << 16) |
             (uint32_t{data[at + 3]} << 24);
        return true;
    }
};

bool DecodePng(const uint8_t* data, size_t size, CursorImage* out) {
    ImageInfo info;
    if (!DecodeImage(data, size, kMaxImageSize, &info, &out->rgba)) {
        return false;
    }
    out->width = info.width;
    out->height = info.height;
    return true;
}

// Reads an uncompressed bitmap entry: a header of at least 40 bytes, an optional palette, the
// colour rows, then the 1-bit mask rows. Both sets of rows are stored bottom-up.
bool DecodeBitmap(const Bytes& b, CursorImage* out) {
    uint32_t headerSize = 0, width = 0, doubleHeight = 0, planes = 0, bpp = 0, compression = 0,
             colorsUsed = 0;
    if (!b.U32(0, &headerSize) || headerSize < 40 || !b.U32(4, &width) ||
        !b.U32(8, &doubleHeight) || !b.U16(12, &planes) || !b.U16(14, &bpp) ||
        !b.U32(16, &compression) || !b.U32(32, &colorsUsed)) {
        return false;
    }
    const auto w = static_cast<int32_t>(width);
    // The height field covers the colour rows plus the mask rows, so 64 gives 32 rows. A negative
    // or zero result is refused just below.
    const int32_t h = static_cast<int32_t>(doubleHeight) / 2;
    if (compression != 0 || w <= 0 || h <= 0 || w > kMaxImageSize || h > kMaxImageSize ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        return false;
    }
    size_t at = headerSize;
    uint32_t palette[256] = {};
    if (bpp <= 8) {
        // At most 2^bpp entries, so the 256-entry table never overflows. When fewer are given,
        // indexes past them read zeroed entries, which is black.
        const uint32_t count = colorsUsed != 0 ? colorsUsed : (1u << bpp);
        if (count > (1u << bpp)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!b.U32(at, &palette[i])) return false;
            at += 4;
        }
    }
    // Rows are padded to 4 bytes. For w = 20 at 4 bits: (80 + 31) / 32 = 3 words, 12 bytes; the
    // mask row is (20 + 31) / 32 = 1 word, 4 bytes.
    const size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t xorSize = xorStride * static_cast<size_t>(h);
    const size_t andSize = andStride * static_cast<size_t>(h);
    if (at > b.size || b.size - at < xorSize) {
        return false;
    }
    // Some 32-bit images omit the mask; they rely on their alpha.
    const bool hasMask = b.size - at - xorSize >= andSize;
    if (!hasMask && bpp != 32) {
        return false;
    }
    const uint8_t* xorBits = b.data + at;
    const uint8_t* andBits = hasMask ? xorBits + xorSize : nullptr;
    out->width = w;
    out->height = h;
    out->rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    bool anyAlpha = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = xorBits + static_cast<size_t>(h - 1 - y) * xorStride;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t bgra = 0;
            const auto ux = static_cast<size_t>(x);
            switch (bpp) {
                case 1:
                    bgra = palette[(row[ux / 8] >> (7 - ux % 8)) & 1];
                    break;
                case 4:
                    // The high nibble holds the left pixel.
                    bgra = palette[(row[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0xF];
                    break;
                case 8:
                    bgra = palette[row[ux]];
                    break;
                case 24:
                    bgra = row[ux * 3] | (uint32_t{row[ux * 3 + 1]} << 8) |
                           (uint32_t{row[ux * 3 + 2]} << 16);
                    break;
                default:
                    bgra = row[ux * 4] | (uint32_t{row[ux * 4 + 1]} << 8) |
                           (uint32_t{row[ux * 4 + 2]} << 16) | (uint32_t{row[ux * 4 + 3]} << 24);
                    break;
            }
            uint8_t* px = &out->rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + ux) * 4];
            // Palette and pixel values are stored as blue, green, red, alpha from the low byte up;
            // they are written out as R, G, B, A.
            px[0] = static_cast<uint8_t>(bgra >> 16);
            px[1] = static_cast<uint8_t>(bgra >> 8);
            px[2] = static_cast<uint8_t>(bgra);
            // Only 32-bit pixels carry alpha. anyAlpha records whether any of them is non-zero,
            // which decides whether the mask is applied.
            px[3] = bpp == 32 ? static_cast<uint8_t>(bgra >> 24) : 0xFF;
            anyAlpha = anyAlpha || (bpp == 32 && px[3] != 0);
        }
    }
    // Without alpha of its own, a pixel whose mask bit is set is transparent.
    if (hasMask && !anyAlpha) {
        // Applies to every depth below 32 that has a mask, and to 32-bit images whose alpha is
        // zero everywhere.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = andBits + static_cast<size_t>(h - 1 - y) * andStride;
            for (int32_t x = 0; x < w; ++x) {
                const auto ux = static_cast<size_t>(x);
                const bool transparent = ((row[ux / 8] >> (7 - ux % 8)) & 1) != 0;
                out->rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + ux) * 4 + 3] =
                    transparent ? 0 : 0xFF;
            }
        }
    }
    return true;
}

// The list owns the record; the caller gets its raw address as the handle.
HCURSOR AddRecord(std::unique_ptr<CursorRecord> record) {
    C().records.push_back(std::move(record));
    return C().records.back().get();
}

// A linear search, so a destroyed or foreign handle is rejected before it is dereferenced.
bool IsRecord(HCURSOR cursor) {
    for (const auto& r : C().records) {
        if (r.get() == cursor) return true;
    }
    return false;
}

// The surface borrows the image's pixels without owning them. Both callers free it right away,
// while the image is still alive.
SDL_Surface* MakeSurface(const CursorImage& image) {
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                              image.height, 32, image.width * 4,
                                              SDL_PIXELFORMAT_RGBA32);
}

// SDL cursor creation is delayed until a record is first shown, and its result is cached in the
// record.
SDL_Cursor* SdlCursor(CursorRecord* record) {
    if (!record->tried) {
        record->tried = true;
        if (record->systemId >= 0) {
            record->sdl = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(record->systemId));
        } else if (SDL_Surface* surface = MakeSurface(record->image)) {
            record->sdl = SDL_CreateColorCursor(surface, record->image.hotX, record->image.hotY);
            SDL_FreeSurface(surface);
        }
    }
    return record->sdl;
}

}  // namespace

bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out) {
    const Bytes b{data, size};
    uint32_t reserved = 0, type = 0, count = 0;
    // Type 1 is an icon file and type 2 a cursor file; an empty directory is refused.
    if (data == nullptr || out == nullptr || !b.U16(0, &reserved) || !b.U16(2, &type) ||
        !b.U16(4, &count) || reserved != 0 || (type != 1 && type != 2) || count == 0) {
        return false;
    }
    int best = -1;
    int32_t bestDistance = 0;
    uint32_t bestDepth = 0;
    // Picks the entry whose width is nearest 32, where a stored 0 means 256. For widths 16, 48 and
    // 32 the distances are 16, 16 and 0, so the third entry wins. On a tie the earlier entry
    // stays, except that icons take the greater depth.
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = kDirHeaderSize + i * kDirEntrySize;
        // Every entry must lie inside the file, including entries that are not chosen; one
        // truncated entry fails the whole file.
        if (e + kDirEntrySize > size) {
            return false;
        }
        const int32_t width = data[e] == 0 ? kMaxImageSize : data[e];
        uint32_t depth = 0;
        b.U16(e + 6, &depth);  // colour depth for icons (the hot spot's y for cursors)
        const int32_t distance = std::abs(width - kPreferredSize);
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && type == 1 && depth > bestDepth)) {
            best = static_cast<int>(i);
            bestDistance = distance;
            bestDepth = depth;
        }
    }
    const size_t e = kDirHeaderSize + static_cast<size_t>(best) * kDirEntrySize;
    uint32_t hotX = 0, hotY = 0, length = 0, offset = 0;
    b.U16(e + 4, &hotX);
    b.U16(e + 6, &hotY);
    b.U32(e + 8, &length);
    b.U32(e + 12, &offset);
    // The chosen image must lie inside the file and be at least 8 bytes long.
    if (offset > size || size - offset < length || length < 8) {
        return false;
    }
    const uint8_t* image = data + offset;
    CursorImage result;
    // An image with a PNG signature goes to the image decoder; anything else is read as a bitmap.
    const bool ok = ImageFormatOf(image, length) == ImageFormat::Png
                        ? DecodePng(image, length, &result)
                        : DecodeBitmap(Bytes{image, length}, &result);
    if (!ok) {
        return false;
    }
    // Only cursor files carry a hot spot, and it is clamped into the image. Icons keep 0, 0.
    if (type == 2) {
        result.hotX = std::min(static_cast<int32_t>(hotX), result.width - 1);
        result.hotY = std::min(static_cast<int32_t>(hotY), result.height - 1);
    }
    *out = std::move(result);
    return true;
}

HCURSOR LoadCursorFromFileA(const char* gamePath) {
    std::vector<uint8_t> bytes;
    CursorImage image;
    if (gamePath == nullptr || !ReadWholeFile(gamePath, bytes, kMaxCursorFile) ||
        !ParseCursorFile(bytes.data(), bytes.size(), &image)) {
        return nullptr;
    }
    return CreateCursorFromImage(image);
}

HCURSOR LoadCursorA(HINSTANCE /*instance*/, int id) {
    if (id != IDC_ARROW) {
        return nullptr;
    }
    // Built on the first call and shared by every caller. DestroyCursor refuses it, so the handle
    // never dangles.
    static HCURSOR arrow = [] {
        auto record = std::make_unique<CursorRecord>();
        record->systemId = SDL_SYSTEM_CURSOR_ARROW;
        return AddRecord(std::move(record));
    }();
    return arrow;
}

HCURSOR CreateCursorFromImage(const CursorImage& image) {
    // The pixel buffer must match the size exactly: 32 × 32 needs 4096 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        return nullptr;
    }
    auto record = std::make_unique<CursorRecord>();
    record->image = image;
    return AddRecord(std::move(record));
}

HICON CreateIconFromImage(const CursorImage& image) {
    return CreateCursorFromImage(image);
}

bool DestroyCursor(HCURSOR cursor) {
    auto& records = C().records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        // System records are never destroyed. Destroying the current cursor sets current to null,
        // so the next SetCursor of any record selects it in SDL again.
        if (it->get() == cursor && cursor->systemId < 0) {
            if (C().current == cursor) {
                C().current = nullptr;
            }
            if (cursor->sdl != nullptr) {
                SDL_FreeCursor(cursor->sdl);
            }
            records.erase(it);
            return true;
        }
    }
    return false;
}

const CursorImage* GetCursorImage(HCURSOR cursor) {
    // A system cursor has no image to return.
    return IsRecord(cursor) && cursor->systemId < 0 ? &cursor->image : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CursorState& c = C();
    const HCURSOR previous = c.current;
    // A handle that is not in the list changes nothing; the current cursor is returned as it is.
    if (cursor != nullptr && !IsRecord(cursor)) {
        return previous;
    }
    const bool show = cursor != nullptr;
    // SDL is told about a new cursor only when it differs from the current one. If SDL creation
    // failed, SDL keeps its old cursor even though current moves on.
    if (cursor != c.current && show) {
        if (SDL_Cursor* sdl = SdlCursor(cursor)) {
            SDL_SetCursor(sdl);
        }
    }
    // Showing and hiding are sent to SDL only when the visibility flips.
    if (show != c.shown) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        c.shown = show;
    }
    c.current = cursor;
    return previous;
}

HCURSOR GetCursor() {
    return C().current;
}

bool ApplyWindowIcon(SDL_Window* window, HICON icon) {
    // A system cursor has no pixels to give a window.
    if (window == nullptr || !IsRecord(icon) || icon->systemId >= 0) {
        return false;
    }
    SDL_Surface* surface = MakeSurface(icon->image);
    if (surface == nullptr) {
        return false;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

}  // namespace platform
