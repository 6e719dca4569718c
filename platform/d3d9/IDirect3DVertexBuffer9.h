// Vertex memory for DrawPrimitive.
#pragma once

#include <vector>

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/IUnknown.h"

class IDirect3DVertexBuffer9 : public IUnknown {
public:
    // Holds length bytes, zero-filled by the vector; fvf is only stored and handed back by FVF().
    IDirect3DVertexBuffer9(UINT length, DWORD fvf) : m_fvf(fvf), m_data(length) {}

    // size 0 locks from offset to the end.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    const uint8_t* Data() const { return m_data.data(); }
    UINT Length() const { return static_cast<UINT>(m_data.size()); }
    DWORD FVF() const { return m_fvf; }

private:
    DWORD m_fvf;
    // The bytes Lock points into; their count is fixed at construction.
    std::vector<uint8_t> m_data;
    bool m_locked = false;
};
