// A software device with no window and a small back buffer, for the tests of the device's own
// drawing.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"

namespace graphics_test {

// A vertex already in screen space, with a colour and one texture coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
inline constexpr DWORD kScreenVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A windowed device of `d3d` whose back buffer is width × height, copied at present.
HRESULT CreateWindowlessDevice(IDirect3D9* d3d, UINT width, UINT height, DWORD behaviour,
                               IDirect3DDevice9** device);

// A test with a size × size windowless device (software vertex processing, multithreaded) on a
// virtual adapter; fixtures that add objects release them before calling TearDown here.
class WindowlessDeviceTest : public ::testing::Test {
protected:
    explicit WindowlessDeviceTest(UINT size) : m_size(size) {}
    void SetUp() override;
    void TearDown() override;

    const UINT m_size;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
};

}  // namespace graphics_test
