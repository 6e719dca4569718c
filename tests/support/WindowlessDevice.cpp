#include "WindowlessDevice.h"

namespace graphics_test {

HRESULT CreateWindowlessDevice(IDirect3D9* d3d, UINT width, UINT height, DWORD behaviour,
                               IDirect3DDevice9** device) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferCount = 1;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &p, device);
}

}  // namespace graphics_test
