// A rectangle of pixels in one format: an offscreen plain surface, the back buffer, or the level
// of a texture (whose references it then shares with the texture).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ZeroedBuffer.h"
#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/IUnknown.h"

class IDirect3DDevice9;

class IDirect3DSurface9 : public IUnknown {
public:
    // container: the texture this surface is a level of (its references are shared), or null.
    IDirect3DSurface9(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                      IUnknown* container = nullptr);

    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();
    HRESULT GetDC(HDC* dc);
    HRESULT ReleaseDC(HDC dc);

    // Direct access for the device (render targets, copies, drawing).
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(m_pixels.data()); }
    const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }
    int32_t Pitch() const { return m_pitch; }
    int32_t Width() const { return static_cast<int32_t>(m_width); }
    int32_t Height() const { return static_cast<int32_t>(m_height); }
    D3DFORMAT Format() const { return m_format; }
    D3DPOOL Pool() const { return m_pool; }
    DWORD Usage() const { return m_usage; }
    bool IsLocked() const { return m_locked; }
    IUnknown* Container() const { return m_container; }

    // Whether the rectangle lies inside the surface (null = the whole surface).
    bool Contains(const RECT* rect) const;
    RECT Bounds() const { return {0, 0, Width(), Height()}; }

    // What the pixels are: a number never given to any other contents of any surface, new after
    // every write. A device that kept the number of what it drew from knows whether it changed.
    uint64_t Version() const { return m_version.load(std::memory_order_acquire); }
    void MarkWritten() { m_version.store(NextVersion(), std::memory_order_release); }
    // Numbers below this one are never a surface's.
    static constexpr uint64_t kFirstVersion = 2;

    // A device that holds back draws reading or writing this surface (see FrameReplay) is
    // noted here; touching the pixels from outside the device first lets those draws run.
    void SetHeldBy(IDirect3DDevice9* device) { m_heldBy.store(device, std::memory_order_release); }
    void RunHeldDraws();

private:
    static uint64_t NextVersion();

    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    DWORD m_usage;
    D3DPOOL m_pool;
    IUnknown* m_container;
    int32_t m_pitch;
    // 32-bit words keep every row aligned. Fresh zero pages, zeroed by the system only when
    // first touched, so big textures and surfaces that are made at start-up and drawn into
    // later (or never in part) cost nothing up front.
    platform::ZeroedArray<uint32_t> m_pixels;
    std::atomic<uint64_t> m_version{NextVersion()};
    std::atomic<IDirect3DDevice9*> m_heldBy{nullptr};
    bool m_locked = false;
    bool m_lockedReadOnly = false;
    bool m_dcHeld = false;
    DeviceContext m_dc{};
};
