// One Direct3D surface: an offscreen plain surface this object created or loaded (and can
// rebuild from its recipe), or a surface of something else that is only attached (a texture
// level, the back buffer, the render target). Fill, lock, device context, copies between
// surfaces and onto the render target.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3D9Types.h"

class CD3D9;
class IDirect3DSurface9;

class CDD9Surface {
public:
    CDD9Surface();
    virtual ~CDD9Surface();
    CDD9Surface(const CDD9Surface&) = delete;
    CDD9Surface& operator=(const CDD9Surface&) = delete;

    bool Create(CD3D9* device, int width, int height, D3DFORMAT format, bool systemMemory);
    bool LoadFromArchive(CD3D9* device, D3DFORMAT format, const char* file, const char* archive,
                         bool systemMemory);
    bool Restore(CD3D9* device);
    void Release();
    bool Attach(CD3D9* device, IDirect3DSurface9* surface);
    void Detach();
    HDC GetDC();
    void ReleaseDC();
    bool Lock(const RECT* rect, DWORD flags);
    void Unlock();
    bool Fill(uint32_t color, int ignored);
    bool Blt(int x, int y, CDD9Surface* source, const RECT* sourceRect);
    bool StretchBlt(const RECT* destination, CDD9Surface* source, const RECT* sourceRect,
                    D3DTEXTUREFILTERTYPE filter);
    bool DrawToRenderTarget(int x, int y, const RECT* sourceRect);
    bool StretchToRenderTarget(const RECT* destination, const RECT* sourceRect,
                               D3DTEXTUREFILTERTYPE filter);
    bool SoftwareBlt(const RECT* destination, CDD9Surface* source, const RECT* sourceRect,
                     int ignored);

    // Bytes per pixel of a surface format; 0 for a format without an entry.
    static int BytesPerPixel(D3DFORMAT format);

    IDirect3DSurface9* m_surface = nullptr;
    CD3D9* m_device = nullptr;
    HDC m_hdc = nullptr;
    RECT m_lockRect{};
    bool m_locked = false;
    int32_t m_lockPitch = 0;
    void* m_lockBits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    bool m_owned = false;
    bool m_fromFile = false;
    D3DFORMAT m_requestedFormat = D3DFMT_UNKNOWN;
    bool m_systemMemory = false;
    char m_fileName[260] = {};
    char m_archiveName[260] = {};
    int32_t m_createWidth = 0;
    int32_t m_createHeight = 0;

private:
    bool InDefaultPool() const;
};
