// A texture of one level; the level is a surface that shares the texture's references.
#pragma once

#include <memory>

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IUnknown.h"

class IDirect3DTexture9 : public IUnknown {
public:
    IDirect3DTexture9(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool);

    DWORD GetLevelCount() const { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

    // The level, for the device.
    IDirect3DSurface9& Level() { return *m_level; }
    const IDirect3DSurface9& Level() const { return *m_level; }

private:
    std::unique_ptr<IDirect3DSurface9> m_level;
};
