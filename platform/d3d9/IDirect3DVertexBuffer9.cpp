/*
 * Lock hands out a pointer into the buffer's bytes and marks the buffer locked. A second Lock
 * before Unlock fails, and so does an Unlock without a Lock.
 */
#include "platform/d3d9/IDirect3DVertexBuffer9.h"

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD) {
    // Comparing against the length minus offset, rather than adding offset and size, keeps the
    // check from wrapping.
    if (!data || m_locked || offset > m_data.size() ||
        (size != 0 && size > m_data.size() - offset)) {
        return D3DERR_INVALIDCALL;
    }
    *data = m_data.data() + offset;
    m_locked = true;
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer9::Unlock() {
    if (!m_locked) {
        return D3DERR_INVALIDCALL;
    }
    m_locked = false;
    return D3D_OK;
}
