// The software rasterizer behind the device: pre-transformed triangles with Direct3D 9's rules
// (pixel centres at integer coordinates, top-left fill rule, affine interpolation, positions in
// 1/256 pixel), the fixed-function texture stages, point and bilinear sampling, alpha test and
// blending. Every per-pixel operation is one exact integer formula, so frames are the same on
// every machine. Axis-aligned, point-sampled quads take a span blitter that gives the same
// pixels as the triangle path.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3D9Types.h"

class IDirect3DSurface9;

namespace d3d9 {

struct RasterVertex {
    float x, y;
    uint32_t diffuse;
    uint32_t specular;
    float u[kD3DStageCount];
    float v[kD3DStageCount];
};

// What a draw reads: the render target, the level of the texture bound to each stage (or
// null), and the device's state tables.
struct RasterState {
    IDirect3DSurface9* target;
    const IDirect3DSurface9* textures[kD3DStageCount];
    const DWORD* renderStates;                               // kD3DRenderStateCount entries
    const DWORD (*stageStates)[kD3DTextureStageStateCount];  // per stage
    const DWORD (*samplerStates)[kD3DSamplerStateCount];     // per sampler
};

class Rasterizer {
public:
    // Draws primitiveCount triangles of a list, strip or fan.
    void Draw(const RasterState& state, D3DPRIMITIVETYPE type, const RasterVertex* vertices,
              UINT primitiveCount);

    // Tests turn the span blitter off to compare it with the triangle path.
    void SetFastPathEnabled(bool enabled) { m_fastPath = enabled; }

private:
    bool m_fastPath = true;
};

// The exact per-channel formulas, shared by every path (and by the tests).
// round(x / 255) for 0 <= x <= 130050.
constexpr uint32_t Div255(uint32_t x) {
    return (x + 127) / 255;
}

// The 8-bit channel of a colour at shift (0 blue, 8 green, 16 red, 24 alpha).
constexpr uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

}  // namespace d3d9
