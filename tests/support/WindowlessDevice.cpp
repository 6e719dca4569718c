/*
 * Makes a windowed device with one back buffer and a copy swap effect, and gives each fixture a
 * square one on a single virtual 1280 × 720 adapter, emptying the adapter list after each test.
 */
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

void WindowlessDeviceTest::SetUp() {
    SetD3D9TestAdapters({MakeD3D9Adapter(1280, 720)});
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    ASSERT_EQ(CreateWindowlessDevice(m_d3d, m_size, m_size,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                     &m_device),
              D3D_OK);
}

void WindowlessDeviceTest::TearDown() {
    // The device goes before its Direct3D object; either may still be null when SetUp stopped at a
    // failed assertion.
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
    SetD3D9TestAdapters({});
}

}  // namespace graphics_test
