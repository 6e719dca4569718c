/*
 * Gives a texture exactly one level. The constructor makes that level's surface with this texture
 * as its container. Each per-level call forwards to the surface for level 0 and returns
 * D3DERR_INVALIDCALL for any other level.
 */
#include "platform/d3d9/IDirect3DTexture9.h"

IDirect3DTexture9::IDirect3DTexture9(UINT width, UINT height, D3DFORMAT format, DWORD usage,
                                     D3DPOOL pool)
    : m_level(std::make_unique<IDirect3DSurface9>(width, height, format, usage, pool, this)) {}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    return level == 0 ? m_level->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (level != 0 || !surface) {
        return D3DERR_INVALIDCALL;
    }
    // The reference is taken through the surface's own AddRef, and the caller gives it back with
    // Release.
    m_level->AddRef();
    *surface = m_level.get();
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                    DWORD flags) {
    return level == 0 ? m_level->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    return level == 0 ? m_level->UnlockRect() : D3DERR_INVALIDCALL;
}
