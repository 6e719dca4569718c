/*
 * Holds a surface's pixels in one buffer whose rows are padded to 4 bytes, and gives callers
 * access through LockRect/UnlockRect or a DC. Only one of these may be open at a time. Before
 * either one hands out the pixels, it runs the draws that the holding device is still keeping
 * back. Writable access calls MarkWritten both when it opens and when it closes. A surface inside
 * a container passes its reference counting to that container.
 */
#include "platform/d3d9/IDirect3DSurface9.h"

#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/PixelFormat.h"

// The pitch is rounded up to a multiple of 4 bytes, so width 3 at 2 bytes per pixel gives 6+3=9,
// which becomes 8. The pixel store is sized in 4-byte units, pitch/4 per row.
IDirect3DSurface9::IDirect3DSurface9(UINT width, UINT height, D3DFORMAT format, DWORD usage,
                                     D3DPOOL pool, IUnknown* container)
    : m_width(width),
      m_height(height),
      m_format(format),
      m_usage(usage),
      m_pool(pool),
      m_container(container),
      m_pitch((static_cast<int32_t>(width) * d3d9::BytesPerPixel(format) + 3) & ~3),
      m_pixels(static_cast<size_t>(m_pitch / 4) * height) {}

// The counter is shared by every surface, so each version number is unique in the process. Relaxed
// ordering is enough because only uniqueness matters.
uint64_t IDirect3DSurface9::NextVersion() {
    static std::atomic<uint64_t> next{kFirstVersion};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// m_heldBy is null when no device holds back draws for this surface, and then there is nothing to
// run.
void IDirect3DSurface9::RunHeldDraws() {
    if (IDirect3DDevice9* device = m_heldBy.load(std::memory_order_acquire)) {
        device->RunHeldDraws();
    }
}

// Levels share the container's count, so a reference to a level keeps the whole container alive.
uint32_t IDirect3DSurface9::AddRef() {
    return m_container ? m_container->AddRef() : IUnknown::AddRef();
}

uint32_t IDirect3DSurface9::Release() {
    return m_container ? m_container->Release() : IUnknown::Release();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE,
             0,        m_width,          m_height};
    return D3D_OK;
}

// A null rect means the whole surface. right and bottom are exclusive and empty rects pass, so
// right == Width() is accepted.
bool IDirect3DSurface9::Contains(const RECT* rect) const {
    return !rect ||
           (rect->left >= 0 && rect->top >= 0 && rect->left <= rect->right &&
            rect->top <= rect->bottom && rect->right <= Width() && rect->bottom <= Height());
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Render targets and the levels of default-pool textures live in video memory.
    bool lockable = !(m_usage & D3DUSAGE_RENDERTARGET) &&
                    !(m_container && m_pool == D3DPOOL_DEFAULT && !(m_usage & D3DUSAGE_DYNAMIC));
    if (!locked || m_locked || m_dcHeld || !lockable || !Contains(rect)) {
        return D3DERR_INVALIDCALL;
    }
    // The held draws run first, so the caller reads or overwrites their finished result.
    RunHeldDraws();
    RECT r = rect ? *rect : Bounds();
    locked->Pitch = m_pitch;
    // This points at the rect's top-left corner. With pitch 64, 4 bytes per pixel, left 2 and top
    // 1, it lands 64+8=72 bytes in.
    locked->pBits = Bits() + static_cast<ptrdiff_t>(r.top) * m_pitch +
                    static_cast<ptrdiff_t>(r.left) * d3d9::BytesPerPixel(m_format);
    m_locked = true;
    m_lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    if (!m_lockedReadOnly) {
        MarkWritten();
    }
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (!m_locked) {
        return D3DERR_INVALIDCALL;
    }
    m_locked = false;
    // The writes are done now: a reader that took the number at the lock must not take these
    // pixels for those.
    if (!m_lockedReadOnly) {
        MarkWritten();
    }
    return D3D_OK;
}

HRESULT IDirect3DSurface9::GetDC(HDC* dc) {
    // A DC is given only for 4-byte formats.
    if (!dc || m_locked || m_dcHeld || d3d9::BytesPerPixel(m_format) != 4) {
        return D3DERR_INVALIDCALL;
    }
    RunHeldDraws();
    m_dc = {Bits(), m_pitch, Width(), Height()};
    m_dcHeld = true;
    // The DC can write at any time until it is released, so the surface is marked both here and in
    // ReleaseDC.
    MarkWritten();
    *dc = &m_dc;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::ReleaseDC(HDC dc) {
    if (!m_dcHeld || dc != &m_dc) {
        return D3DERR_INVALIDCALL;
    }
    m_dcHeld = false;
    MarkWritten();
    return D3D_OK;
}
