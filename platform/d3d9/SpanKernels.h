// The span blitter's row kernels: rows of source pixels blended into the target, the tint,
// and rows of texels turned into pixels through per-channel tables. Each gives exactly what
// the rasterizer's per-pixel formulas give; SSE2 everywhere, AVX2 where the processor has it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/d3d9/D3D9Types.h"

namespace d3d9 {

// The blends the engine uses, as span kernels over rows of source pixels.
enum class SpanBlend { kOff, kNormal, kAdd, kSubtract, kRevSubtract };

// Blends count source pixels into out: the source alpha is the pixel's alpha (X8 texels read
// opaque through alphaMask) times diffuseAlpha, then the blend mode's formula. These are the
// formulas of Combine and Blend for this case.
void BlendSpan(SpanBlend mode, uint32_t* out, const uint32_t* src, int count, uint32_t diffuseAlpha,
               uint32_t alphaMask, bool opaqueTarget);

// BlendSpan of source pixels whose colour is first mixed toward the tint colour by factor
// (0-255): Operate's BLENDFACTORALPHA with the tint as its first argument.
void BlendTintedSpan(SpanBlend mode, uint32_t* out, const uint32_t* src, int count, uint32_t factor,
                     uint32_t tint, uint32_t diffuseAlpha, uint32_t alphaMask, bool opaqueTarget);

// When exactly one stage samples a texture and the quad's colours are flat, every channel
// of the combined colour is a function of the same channel of the texel alone (the
// operations work channel by channel, and a blend factor read from the texture is the only
// way one channel could reach another). The draw then tabulates Combine for each channel
// value a texel of its format can hold, and each pixel is a few table lookups: exactly the
// colour Combine gives.
struct ChannelTables {
    std::array<uint32_t, 8 * 6 + 8> key;
    bool valid;
    uint8_t bytes[4][256];    // channel (blue, green, red, alpha) of the result per texel value
    uint32_t low[256];        // A4R4G4B4: the result's blue and green from the texel's low byte
    uint32_t high[256];       // and its red and alpha from the high byte
    uint32_t alphaOnly[256];  // A8: the whole result per texel
    alignas(16) uint8_t nibbles[4][16];  // A4R4G4B4: each channel's result per nibble
    bool constantColor;                  // A4R4G4B4: the colour is alphaOnly[0]'s
    uint32_t shifted[4][256];            // 32-bit: bytes[c] moved to channel c's place
    uint32_t opaqueTexels;               // X8R8G8B8 texels read with alpha 255
};

// The rows a tabulated draw covers: row r of the target at out + r outPitch takes texels
// from texels + rows[r] texelPitch on.
struct TabulatedRows {
    uint8_t* out;
    ptrdiff_t outPitch;
    const uint8_t* texels;
    ptrdiff_t texelPitch;
    const int* rows;
    int rowCount;
    int count;  // pixels per row
};

using TabulatedKernel = void (*)(const TabulatedRows&, const ChannelTables&, uint32_t);

// The AVX2 kernel for the tables' texture format and the blend, or null (rows are then
// combined into pixels with CombineRow and blended by BlendSpan).
TabulatedKernel TabulatedKernelFor(const ChannelTables& t, D3DFORMAT format, SpanBlend mode);

// Combines a row of texels of the tables' format into out.
void CombineRow(const ChannelTables& t, D3DFORMAT format, const uint8_t* texels, int count,
                uint32_t* out);

}  // namespace d3d9
