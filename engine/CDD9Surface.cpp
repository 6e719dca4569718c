/*
 * Wraps one Direct3D 9 surface, which is either created here as an offscreen plain surface, loaded
 * from an image inside an archive through D3DX, or attached to a surface held elsewhere with an
 * added reference. An owned surface keeps a recipe (size, resolved format, pool, file and archive
 * names) that Restore replays. Copies use the device's StretchRect or UpdateSurface when pools
 * allow; otherwise they lock both surfaces and copy bytes. Lock, Fill and SoftwareBlt share the
 * lock fields, and Release gives back a held lock and device context before the surface. Every
 * device call's HRESULT is left in the device's m_lastResult.
 */
#include "engine/CDD9Surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/CD3D9.h"
#include "engine/CFPK.h"
#include "platform/d3dx/D3DX9.h"

namespace {

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// The colour, taken as A8R8G8B8, in the surface's pixel format (little-endian bytes).
bool ConvertFill(D3DFORMAT format, uint32_t color, uint32_t* value) {
    uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    switch (format) {
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            *value = color;
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            *value = a << 24 | b << 16 | g << 8 | r;
            return true;
        case D3DFMT_R5G6B5:
            *value = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            *value = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            return true;
        case D3DFMT_A4R4G4B4:
            *value = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
            return true;
        case D3DFMT_A8:
            *value = a;
            return true;
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
            *value = a << 8;
            return true;
        default:
            // Any other format has no conversion and makes Fill fail.
            return false;
    }
}

}  // namespace

// A4L4 has a size here but no fill conversion. A result of 0 makes Fill refuse the format, and
// SoftwareBlt refuses every format below 2 bytes.
int CDD9Surface::BytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
            return 2;
        case D3DFMT_A8:
        case D3DFMT_A4L4:
            return 1;
        default:
            return 0;
    }
}

CDD9Surface::CDD9Surface() = default;

// For an attached surface this drops only the reference Attach added.
CDD9Surface::~CDD9Surface() {
    Release();
}

bool CDD9Surface::InDefaultPool() const {
    D3DSURFACE_DESC desc;
    // False with no surface or an unreadable description, which sends Blt and the render-target
    // copies to their other paths.
    return m_surface && SUCCEEDED(m_surface->GetDesc(&desc)) && desc.Pool == D3DPOOL_DEFAULT;
}

bool CDD9Surface::Create(CD3D9* device, int width, int height, D3DFORMAT format,
                         bool systemMemory) {
    // A surface already held makes creation fail, so Restore of a created surface succeeds only
    // once Release has dropped the old one.
    if (m_surface || !device || width < 1 || height < 1 || !device->m_device) {
        return false;
    }
    // Cleared first so a failed creation leaves the object unowned, which makes Restore refuse it.
    m_owned = false;
    if (format == D3DFMT_UNKNOWN) {
        // UNKNOWN means the back buffer's format; the resolved format is recorded, so Restore
        // reuses it as it was.
        format = device->m_backBufferFormat;
    }
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = device->m_device->CreateOffscreenPlainSurface(
        static_cast<UINT>(width), static_cast<UINT>(height), format,
        systemMemory ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT, &surface, nullptr);
    device->m_lastResult = result;
    if (FAILED(result)) {
        return false;
    }
    // Size, format and pool are also kept as the recipe Restore replays.
    m_surface = surface;
    m_width = width;
    m_height = height;
    m_format = format;
    m_requestedFormat = format;
    m_device = device;
    m_owned = true;
    m_fromFile = false;
    m_createWidth = width;
    m_createHeight = height;
    m_systemMemory = systemMemory;
    // A default-pool surface starts opaque black (ColorFill of 0xFF000000), a system-memory one as
    // all zero bytes, alpha included.
    Fill(0, 0);
    return true;
}

bool CDD9Surface::LoadFromArchive(CD3D9* device, D3DFORMAT format, const char* file,
                                  const char* archive, bool systemMemory) {
    if (!device || !file) {
        return false;
    }
    // Left unowned until the load completes, so a failure below leaves nothing for Restore to
    // rebuild.
    m_owned = false;
    Release();
    CFPK fpk;
    if (!fpk.Create(archive) || !fpk.Open(file)) {
        return false;
    }
    // An empty entry fails, and so does a short read below.
    int size = fpk.GetFileSize();
    if (size <= 0) {
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (fpk.Read(data.data(), size) != size) {
        return false;
    }
    fpk.Close();
    // Only the picture's size is read here; the surface is then made at exactly that size in the
    // requested format.
    D3DXIMAGE_INFO info;
    device->m_lastResult =
        D3DXGetImageInfoFromFileInMemory(data.data(), static_cast<UINT>(size), &info);
    if (FAILED(device->m_lastResult)) {
        return false;
    }
    if (!Create(device, static_cast<int>(info.Width), static_cast<int>(info.Height), format,
                systemMemory)) {
        return false;
    }
    // D3DX decodes the data into the whole surface, converting to its format with the default
    // filter and no colour key.
    device->m_lastResult =
        D3DXLoadSurfaceFromFileInMemory(m_surface, nullptr, nullptr, data.data(),
                                        static_cast<UINT>(size), nullptr, D3DX_DEFAULT, 0, nullptr);
    // Create marked the surface owned; when decoding fails, the surface is dropped and ownership
    // is cleared again.
    if (FAILED(device->m_lastResult)) {
        Release();
        m_owned = false;
        return false;
    }
    // Create recorded a blank surface; these fields turn the recipe into a reload of the file.
    m_systemMemory = systemMemory;
    m_owned = true;
    m_fromFile = true;
    m_requestedFormat = format;
    // Names longer than 259 characters are cut, and a null archive is stored as empty.
    std::snprintf(m_fileName, sizeof m_fileName, "%s", file);
    std::snprintf(m_archiveName, sizeof m_archiveName, "%s", archive ? archive : "");
    return true;
}

bool CDD9Surface::Restore(CD3D9* device) {
    // Attached surfaces and failed creations cannot be rebuilt.
    if (!m_owned) {
        return false;
    }
    if (m_fromFile) {
        // The names are copied out because LoadFromArchive rewrites m_fileName and m_archiveName
        // from its arguments, which would otherwise be those same buffers.
        char file[260], archive[260];
        std::memcpy(file, m_fileName, sizeof file);
        std::memcpy(archive, m_archiveName, sizeof archive);
        return LoadFromArchive(device, m_requestedFormat, file, archive, m_systemMemory);
    }
    return Create(device, m_createWidth, m_createHeight, m_requestedFormat, m_systemMemory);
}

void CDD9Surface::Release() {
    if (!m_surface) {
        return;
    }
    if (m_locked) {
        Unlock();
    }
    ReleaseDC();
    m_surface->Release();
    m_surface = nullptr;
    // The recipe, m_owned and m_device stay, so Restore can rebuild afterwards.
    m_width = m_height = 0;
    m_format = D3DFMT_UNKNOWN;
}

bool CDD9Surface::Attach(CD3D9* device, IDirect3DSurface9* surface) {
    // The surface's reference is added only at the end; the caller keeps and releases its own
    // reference.
    if (m_surface || !device || !surface) {
        return false;
    }
    D3DSURFACE_DESC desc;
    device->m_lastResult = surface->GetDesc(&desc);
    if (FAILED(device->m_lastResult)) {
        return false;
    }
    m_width = static_cast<int32_t>(desc.Width);
    m_height = static_cast<int32_t>(desc.Height);
    m_format = desc.Format;
    m_device = device;
    m_surface = surface;
    // Unowned, so Restore refuses it and Detach is allowed to drop it.
    m_owned = false;
    surface->AddRef();
    return true;
}

void CDD9Surface::Detach() {
    // An owned surface is left alone: Detach on a created surface does nothing.
    if (m_surface && !m_owned) {
        Release();
    }
}

HDC CDD9Surface::GetDC() {
    // One device context at a time: a second call returns null until ReleaseDC.
    if (!m_surface || m_hdc) {
        return nullptr;
    }
    HDC dc = nullptr;
    HRESULT result = m_surface->GetDC(&dc);
    if (m_device) {
        m_device->m_lastResult = result;
    }
    if (FAILED(result)) {
        return nullptr;
    }
    m_hdc = dc;
    return dc;
}

void CDD9Surface::ReleaseDC() {
    if (m_surface && m_hdc) {
        m_surface->ReleaseDC(m_hdc);
        m_hdc = nullptr;
    }
}

bool CDD9Surface::Lock(const RECT* rect, DWORD flags) {
    // One lock at a time. The rectangle, pitch and pointer are kept for Fill and SoftwareBlt, and
    // a null rectangle locks the whole surface.
    if (m_locked || !m_surface) {
        return false;
    }
    m_lockRect = rect ? *rect : RECT{0, 0, m_width, m_height};
    D3DLOCKED_RECT locked;
    if (FAILED(m_surface->LockRect(&locked, &m_lockRect, flags))) {
        return false;
    }
    m_lockPitch = locked.Pitch;
    m_lockBits = locked.pBits;
    m_locked = true;
    return true;
}

void CDD9Surface::Unlock() {
    if (m_locked) {
        m_surface->UnlockRect();
        m_locked = false;
        m_lockPitch = 0;
        m_lockBits = nullptr;
    }
}

// The second argument is ignored.
bool CDD9Surface::Fill(uint32_t color, int) {
    if (!m_surface || !m_device || !m_device->m_device) {
        return false;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(m_surface->GetDesc(&desc))) {
        return false;
    }
    // The device fills default-pool surfaces and reads the colour differently from the locked path
    // below. 0x000000FF gives opaque red 0xFFFF0000 here, but blue at zero alpha on an A8R8G8B8
    // system-memory surface.
    if (desc.Pool == D3DPOOL_DEFAULT) {
        // A GDI colour 0x00BBGGRR, always opaque.
        uint32_t fill =
            0xFF000000u | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
        m_device->m_lastResult = m_device->m_device->ColorFill(m_surface, nullptr, fill);
        return SUCCEEDED(m_device->m_lastResult);
    }
    if (!Lock(nullptr, 0)) {
        return false;
    }
    uint32_t value;
    int bytes = BytesPerPixel(desc.Format);
    // The lock is given back before failing on a format without a size or a conversion.
    if (bytes == 0 || !ConvertFill(desc.Format, color, &value)) {
        Unlock();
        return false;
    }
    // The whole surface is locked, so rows cover the full width and height, each starting one
    // pitch after the last.
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(m_lockBits) + static_cast<ptrdiff_t>(y) * m_lockPitch;
        if (bytes == 4) {
            // Locked rows of 32-bit pixels are 32-bit aligned.
            std::fill_n(reinterpret_cast<uint32_t*>(row), m_width, value);
            continue;
        }
        for (int32_t x = 0; x < m_width; ++x) {
            // For 2- and 3-byte formats the low bytes of the value are copied, in little-endian
            // order.
            std::memcpy(row + static_cast<ptrdiff_t>(x) * bytes, &value,
                        static_cast<size_t>(bytes));
        }
    }
    Unlock();
    return true;
}

bool CDD9Surface::Blt(int x, int y, CDD9Surface* source, const RECT* sourceRect) {
    // The copy keeps the source size and is placed at (x, y); nothing is clipped to this surface's
    // bounds.
    if (!source || !m_device || !m_device->m_device || !m_surface || !source->m_surface) {
        return false;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, source->m_width, source->m_height};
    RECT destination = {x, y, x + Width(from), y + Height(from)};
    // Only the destination's pool is checked. Any other destination goes through SoftwareBlt,
    // which needs both surfaces in the same format.
    if (InDefaultPool()) {
        m_device->m_lastResult = m_device->m_device->StretchRect(
            source->m_surface, &from, m_surface, &destination, D3DTEXF_NONE);
        return SUCCEEDED(m_device->m_lastResult);
    }
    return SoftwareBlt(&destination, source, &from, 0);
}

bool CDD9Surface::StretchBlt(const RECT* destination, CDD9Surface* source, const RECT* sourceRect,
                             D3DTEXTUREFILTERTYPE filter) {
    if (!source || !m_device || !m_device->m_device || !m_surface || !source->m_surface) {
        return false;
    }
    // The filter applies only to this hardware path; the software path samples the nearest pixel.
    // Null rectangles mean whole surfaces on both paths.
    if (InDefaultPool() && source->InDefaultPool()) {
        m_device->m_lastResult = m_device->m_device->StretchRect(source->m_surface, sourceRect,
                                                                 m_surface, destination, filter);
        return SUCCEEDED(m_device->m_lastResult);
    }
    return SoftwareBlt(destination, source, sourceRect, 0);
}

bool CDD9Surface::DrawToRenderTarget(int x, int y, const RECT* sourceRect) {
    if (!m_surface || !m_device || !m_device->m_device) {
        return false;
    }
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, released once the copy is done.
    m_device->m_lastResult = m_device->m_device->GetRenderTarget(0, &target);
    if (FAILED(m_device->m_lastResult)) {
        return false;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, m_width, m_height};
    RECT to = {x, y, x + Width(from), y + Height(from)};
    // Each edge past the render target trims the source by the same amount. With x = -10 and a
    // source 100 wide, source columns 10 to 100 go to target columns 0 to 90.
    if (to.left < 0) {
        from.left -= to.left;
        to.left = 0;
    }
    if (to.top < 0) {
        from.top -= to.top;
        to.top = 0;
    }
    if (to.right > target->Width()) {
        from.right -= to.right - target->Width();
        to.right = target->Width();
    }
    if (to.bottom > target->Height()) {
        from.bottom -= to.bottom - target->Height();
        to.bottom = target->Height();
    }
    bool ok = false;
    // A rectangle clipped to nothing draws nothing and returns false.
    if (from.left < from.right && from.top < from.bottom) {
        if (InDefaultPool()) {
            ok = SUCCEEDED(
                m_device->m_device->StretchRect(m_surface, &from, target, &to, D3DTEXF_NONE));
        } else {
            // UpdateSurface copies a system-memory surface to a point, without scaling.
            POINT at = {to.left, to.top};
            ok = SUCCEEDED(m_device->m_device->UpdateSurface(m_surface, &from, target, &at));
        }
    }
    target->Release();
    return ok;
}

bool CDD9Surface::StretchToRenderTarget(const RECT* destination, const RECT* sourceRect,
                                        D3DTEXTUREFILTERTYPE filter) {
    if (!m_surface || !m_device || !m_device->m_device) {
        return false;
    }
    IDirect3DSurface9* target = nullptr;
    m_device->m_lastResult = m_device->m_device->GetRenderTarget(0, &target);
    if (FAILED(m_device->m_lastResult)) {
        return false;
    }
    // A null destination covers the whole render target; no clipping is done.
    RECT to = destination ? *destination : RECT{0, 0, target->Width(), target->Height()};
    bool ok;
    if (InDefaultPool()) {
        ok = SUCCEEDED(m_device->m_device->StretchRect(m_surface, sourceRect, target, &to, filter));
    } else {
        // Only the destination's top-left corner is used on this path: the source is copied at its
        // own size and the filter has no effect.
        POINT at = {to.left, to.top};
        ok = SUCCEEDED(m_device->m_device->UpdateSurface(m_surface, sourceRect, target, &at));
    }
    target->Release();
    return ok;
}

bool CDD9Surface::SoftwareBlt(const RECT* destination, CDD9Surface* source, const RECT* sourceRect,
                              int) {
    // Copying a surface onto itself is refused, since the second Lock would fail while the first
    // is held.
    if (!source || source == this || !m_surface || !source->m_surface ||
        source->m_format != m_format) {
        return false;
    }
    int bytes = BytesPerPixel(m_format);
    if (bytes <= 1) {
        return false;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, source->m_width, source->m_height};
    RECT to = destination ? *destination : RECT{0, 0, m_width, m_height};
    // The source is locked read-only and the destination for writing; if the second lock fails,
    // the first is given back.
    if (!source->Lock(&from, D3DLOCK_READONLY)) {
        return false;
    }
    if (!Lock(&to, 0)) {
        source->Unlock();
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(source->m_lockBits);
    auto* out = static_cast<uint8_t*>(m_lockBits);
    int32_t sw = Width(from), sh = Height(from), dw = Width(to), dh = Height(to);
    // Equal sizes copy whole rows, since each lock already points at its rectangle's top-left
    // pixel. When sizes differ and either rectangle is empty or reversed, nothing is copied but
    // true is still returned.
    if (sw == dw && sh == dh) {
        for (int32_t row = 0; row < dh; ++row) {
            std::memcpy(out + static_cast<ptrdiff_t>(row) * m_lockPitch,
                        in + static_cast<ptrdiff_t>(row) * source->m_lockPitch,
                        static_cast<size_t>(dw) * bytes);
        }
    } else if (sw > 0 && sh > 0 && dw > 0 && dh > 0) {
        for (int32_t row = 0; row < dh; ++row) {
            // Nearest-neighbour: each destination row and column is scaled back to the source, so
            // for sw = 4 and dw = 8 the columns read source pixels 0,0,1,1,2,2,3,3. The 64-bit
            // product keeps large sizes from overflowing.
            int32_t sy = static_cast<int32_t>(int64_t{row} * sh / dh);
            for (int32_t column = 0; column < dw; ++column) {
                int32_t sx = static_cast<int32_t>(int64_t{column} * sw / dw);
                std::memcpy(out + static_cast<ptrdiff_t>(row) * m_lockPitch +
                                static_cast<ptrdiff_t>(column) * bytes,
                            in + static_cast<ptrdiff_t>(sy) * source->m_lockPitch +
                                static_cast<ptrdiff_t>(sx) * bytes,
                            static_cast<size_t>(bytes));
            }
        }
    }
    Unlock();
    source->Unlock();
    return true;
}
