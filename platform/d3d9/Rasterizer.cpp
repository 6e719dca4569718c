/*
 * Draws fixed-function triangles in software into a 32-bit target surface. Draw first turns each
 * vertex into fixed point: positions get 8 sub-pixel bits and texel coordinates become 16.16. A
 * two-triangle strip that forms an axis-aligned rectangle may go to DrawAxisAlignedQuad; otherwise
 * the primitives are split into triangles for DrawTriangle. Both paths get each pixel's colour
 * from Combine, which runs the texture stages. They then alpha-test and blend pixel by pixel in
 * ShadePixel, or hand whole rows to the span kernels when SpanBlendOf accepts the blend. Scratch
 * vectors and the channel-table cache are thread_local, so each thread keeps its own.
 */
#include "platform/d3d9/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/PixelFormat.h"
#include "platform/d3d9/SpanKernels.h"

namespace d3d9 {
namespace {

// A position of 10.3 pixels becomes lrint(10.3 * 256) = 2637. Pixel centres sit on whole multiples
// of kSubOne.
constexpr int kSubBits = 8;  // sub-pixel precision of positions
constexpr int64_t kSubOne = int64_t{1} << kSubBits;
// With both coordinates within 8192 pixels (2^21 sub-pixels), a difference of two positions fits
// in 23 bits, so edge and area products stay far inside int64.
constexpr float kMaxCoordinate = 8192.0f;        // positions beyond this drop the triangle
// 16384 texels in 16.16 is 2^30, so a coordinate difference fits in 31 bits. Times a 23-bit
// position difference, a plane numerator stays near 2^53, inside int64.
constexpr double kMaxTexel = 16384.0;            // texel coordinates are clamped to this
constexpr int64_t kTexelOne = int64_t{1} << 16;  // texel coordinates are 16.16 fixed point

// Rounds toward minus infinity, unlike C++ division, which truncates. For FloorDiv(-3, 2), q is -1
// and the remainder -1, so it returns -2.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The same floor division, for the 128-bit numerators that Stepper::Start forms.
__int128 FloorDiv128(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// CeilDiv(3, 2) = -FloorDiv(-3, 2) = 2, and CeilDiv(-3, 2) = -FloorDiv(3, 2) = -1.
int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
    return -FloorDiv(-a, b);
}

// ---- per-stage setup -------------------------------------------------------------------

struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    const IDirect3DSurface9* texture;  // null: the texture argument reads opaque white
    bool sampled;                      // an argument or the op reads the texture
    int set;                           // texture-coordinate set
    // Texture size in texels, set only when texture is non-null; sampling and ToFixed read it only
    // for active stages.
    int width, height;
    DWORD addressU, addressV, magFilter, minFilter;
};

// Every state the rasterizer honours, gathered once per Draw by MakeSetup; the pixel code reads
// only this.
struct Setup {
    IDirect3DSurface9* target;
    int stageCount;
    std::array<Stage, kD3DStageCount> stages;
    uint32_t tfactor;
    bool specularEnable, gouraud;
    bool alphaTest;
    DWORD alphaFunc;
    uint32_t alphaRef;
    bool blend;
    DWORD srcBlend, destBlend, blendOp;
    DWORD cull;
};

// Only the selector bits are compared, so modifier flags outside D3DTA_SELECTMASK do not change
// the answer.
bool ReadsTexture(DWORD arg) {
    return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
}

Setup MakeSetup(const RasterState& s) {
    Setup setup{};
    setup.target = s.target;
    const DWORD* rs = s.renderStates;
    setup.tfactor = rs[D3DRS_TEXTUREFACTOR];
    setup.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
    setup.gouraud = rs[D3DRS_SHADEMODE] != D3DSHADE_FLAT;
    setup.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    setup.alphaFunc = rs[D3DRS_ALPHAFUNC];
    // Only the low byte counts, as it is compared with the 8-bit alpha of the combined colour.
    setup.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    setup.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    setup.srcBlend = rs[D3DRS_SRCBLEND];
    setup.destBlend = rs[D3DRS_DESTBLEND];
    setup.blendOp = rs[D3DRS_BLENDOP];
    setup.cull = rs[D3DRS_CULLMODE];
    setup.stageCount = 0;
    // Stages run up to the first one whose colour op is DISABLE. Later stages are ignored even if
    // their own states enable them.
    for (DWORD i = 0; i < kD3DStageCount; ++i) {
        const DWORD* ts = s.stageStates[i];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;
        }
        Stage& st = setup.stages[i];
        st.colorOp = ts[D3DTSS_COLOROP];
        st.colorArg1 = ts[D3DTSS_COLORARG1];
        st.colorArg2 = ts[D3DTSS_COLORARG2];
        st.alphaOp = ts[D3DTSS_ALPHAOP];
        st.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        st.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        // SELECTARG1 reads only argument 1 and SELECTARG2 only argument 2; every other op reads
        // both. A disabled alpha op reads neither argument.
        bool colorTwo = st.colorOp != D3DTOP_SELECTARG1;
        bool colorOne = st.colorOp != D3DTOP_SELECTARG2;
        bool alphaOn = st.alphaOp != D3DTOP_DISABLE;
        bool alphaTwo = alphaOn && st.alphaOp != D3DTOP_SELECTARG1;
        bool alphaOne = alphaOn && st.alphaOp != D3DTOP_SELECTARG2;
        // A stage samples when an argument it actually reads selects the texture. It also samples
        // when its op blends by the texture's alpha, which needs the texel even if no argument
        // names it.
        st.sampled =
            (colorOne && ReadsTexture(st.colorArg1)) || (colorTwo && ReadsTexture(st.colorArg2)) ||
            (alphaOne && ReadsTexture(st.alphaArg1)) || (alphaTwo && ReadsTexture(st.alphaArg2)) ||
            st.colorOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHA;
        st.texture = s.textures[i];
        // A texture in a format the device cannot store counts as none. TextureActive is then
        // false, and the stage's texel reads as opaque white.
        if (!st.texture || BytesPerPixel(st.texture->Format()) == 0) {
            st.texture = nullptr;
        }
        if (st.texture) {
            st.width = st.texture->Width();
            st.height = st.texture->Height();
        }
        // The low 16 bits pick the coordinate set. Higher flag bits are dropped, and a set past
        // the last is clamped to kD3DStageCount - 1.
        st.set = static_cast<int>(
            std::min<DWORD>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF, kD3DStageCount - 1));
        const DWORD* ss = s.samplerStates[i];
        st.addressU = ss[D3DSAMP_ADDRESSU];
        st.addressV = ss[D3DSAMP_ADDRESSV];
        st.magFilter = ss[D3DSAMP_MAGFILTER];
        st.minFilter = ss[D3DSAMP_MINFILTER];
        ++setup.stageCount;
    }
    return setup;
}

// Whether the stage needs texel coordinates and sampling. A stage that samples without a usable
// texture gets 0xFFFFFFFF as its texel instead.
bool TextureActive(const Stage& st) {
    return st.sampled && st.texture;
}

// ---- sampling -----------------------------------------------------------------------------

int Address(int64_t i, int size, DWORD mode) {
    if (mode == D3DTADDRESS_WRAP) {
        int64_t m = i % size;
        return static_cast<int>(m < 0 ? m + size : m);
    }
    return static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
}

// Reads one texel as A8R8G8B8. x and y must already be in range, as Address makes them.
uint32_t Texel(const Stage& st, int x, int y) {
    const IDirect3DSurface9* t = st.texture;
    return ReadPixel(t->Format(), t->Bits() + static_cast<ptrdiff_t>(y) * t->Pitch() +
                                      static_cast<ptrdiff_t>(x) * BytesPerPixel(t->Format()));
}

// Point sampling takes the integer part of each 16.16 coordinate, floored by the arithmetic shift,
// so -0.25 texel gives index -1. The indices are then addressed and passed to fetch.
template <typename Fetch>
uint32_t SamplePointWith(const Stage& st, int64_t s, int64_t t, Fetch fetch) {
    return fetch(Address(s >> 16, st.width, st.addressU), Address(t >> 16, st.height, st.addressV));
}

template <typename Fetch>
uint32_t SampleLinearWith(const Stage& st, int64_t s, int64_t t, Fetch fetch) {
    // Moving back half a texel puts texel centres on whole numbers, so i0 is the texel before the
    // sample and fu its 8-bit distance to the next. For s = 1.75 texels, 1.25 remains, so i0 = 1
    // and fu = 64. Texel 1 then weighs 192/256 and texel 2 weighs 64/256.
    s -= kTexelOne / 2;
    t -= kTexelOne / 2;
    int64_t i0 = s >> 16;
    int64_t j0 = t >> 16;
    uint32_t fu = static_cast<uint32_t>(s >> 8) & 0xFF;
    uint32_t fv = static_cast<uint32_t>(t >> 8) & 0xFF;
    int x0 = Address(i0, st.width, st.addressU);
    int x1 = Address(i0 + 1, st.width, st.addressU);
    int y0 = Address(j0, st.height, st.addressV);
    int y1 = Address(j0 + 1, st.height, st.addressV);
    uint32_t c00 = fetch(x0, y0), c10 = fetch(x1, y0);
    uint32_t c01 = fetch(x0, y1), c11 = fetch(x1, y1);
    // Per channel: top = c00 (256 - fu) + c10 fu, bottom likewise, and
    // (top (256 - fv) + bottom fv + 32768) >> 16; two channels at a time, 16 bits apart
    // across and 32 bits apart down, so that no channel carries into the next.
    auto across = [&](uint32_t left, uint32_t right) {
        // Each channel's weighted sum is at most 255 * 256 = 65280. Two channels 16 bits apart in
        // one word therefore never carry into each other.
        return (left & 0x00FF00FFu) * (256 - fu) + (right & 0x00FF00FFu) * fu;
    };
    auto spread = [](uint32_t pair) {
        // Moves the upper channel of the pair up to bit 32, leaving room for the second weighting,
        // whose sums reach 65280 * 256 before the shift.
        return static_cast<uint64_t>(pair & 0xFFFF) | static_cast<uint64_t>(pair >> 16) << 32;
    };
    auto down = [&](uint32_t top, uint32_t bottom) {
        // The 0x8000 in each lane rounds the division by 65536 that the shift performs.
        uint64_t v = spread(top) * (256 - fv) + spread(bottom) * fv + 0x0000800000008000ull;
        return static_cast<uint32_t>((v >> 16) & 0xFF) | static_cast<uint32_t>((v >> 48) & 0xFF)
                                                             << 16;
    };
    uint32_t redBlue = down(across(c00, c10), across(c01, c11));
    // Shifting by 8 brings green to the low byte and alpha to the third byte, so the same pairing
    // serves them; the result is shifted back below.
    uint32_t alphaGreen = down(across(c00 >> 8, c10 >> 8), across(c01 >> 8, c11 >> 8));
    return redBlue | alphaGreen << 8;
}

// Point and bilinear samples through Texel, which reads any format the device stores.
uint32_t SamplePoint(const Stage& st, int64_t s, int64_t t) {
    return SamplePointWith(st, s, t, [&](int x, int y) { return Texel(st, x, y); });
}

uint32_t SampleLinear(const Stage& st, int64_t s, int64_t t) {
    return SampleLinearWith(st, s, t, [&](int x, int y) { return Texel(st, x, y); });
}

// ---- the texture stages and blending ---------------------------------------------------

struct PixelInputs {
    // What Combine reads for one pixel: the vertex colours, the texture factor and each stage's
    // texel, all in A8R8G8B8.
    uint32_t diffuse, specular, tfactor;
    uint32_t texels[kD3DStageCount];
};

// Unknown selectors read 0, and modifier bits are ignored.
uint32_t Argument(DWORD arg, const PixelInputs& in, uint32_t current, uint32_t texel) {
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            return in.diffuse;
        case D3DTA_CURRENT:
            return current;
        case D3DTA_TEXTURE:
            return texel;
        case D3DTA_TFACTOR:
            return in.tfactor;
        case D3DTA_SPECULAR:
            return in.specular;
        default:
            return 0;
    }
}

// One channel (0-255) of a stage op. ADDSIGNED of 200 and 100 gives 172, and ADD saturates at 255.
// The blend ops mix a1 * factor with a2 * (255 - factor), so a factor of 255 gives a1. Ops not
// listed pass argument 1 through.
uint32_t Operate(DWORD op, uint32_t a1, uint32_t a2, uint32_t factor) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return a1;
        case D3DTOP_SELECTARG2:
            return a2;
        case D3DTOP_MODULATE:
            return Div255(a1 * a2);
        case D3DTOP_ADD:
            return std::min<uint32_t>(a1 + a2, 255);
        case D3DTOP_ADDSIGNED:
            return static_cast<uint32_t>(
                std::clamp<int32_t>(static_cast<int32_t>(a1 + a2) - 128, 0, 255));
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
            return Div255(a1 * factor + a2 * (255 - factor));
        default:
            return a1;
    }
}

// The alpha the blend ops weight by: that of the diffuse colour, the texel or the texture factor.
// It is 0 for other ops, which do not use it.
uint32_t BlendFactorAlpha(DWORD op, const PixelInputs& in, uint32_t texel) {
    switch (op) {
        case D3DTOP_BLENDDIFFUSEALPHA:
            return in.diffuse >> 24;
        case D3DTOP_BLENDTEXTUREALPHA:
            return texel >> 24;
        case D3DTOP_BLENDFACTORALPHA:
            return in.tfactor >> 24;
        default:
            return 0;
    }
}

// Runs the enabled stages in order, with CURRENT starting as the diffuse colour. Each stage
// computes red, green and blue with its colour op, and alpha with its alpha op. A disabled alpha
// op keeps the previous alpha. When specular is enabled, it is then added to the colour channels
// with saturation, leaving alpha untouched.
uint32_t Combine(const Setup& setup, const PixelInputs& in) {
    uint32_t current = in.diffuse;
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        uint32_t texel = in.texels[i];
        uint32_t c1 = Argument(st.colorArg1, in, current, texel);
        uint32_t c2 = Argument(st.colorArg2, in, current, texel);
        uint32_t f = BlendFactorAlpha(st.colorOp, in, texel);
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            out |= Operate(st.colorOp, Channel(c1, shift), Channel(c2, shift), f) << shift;
        }
        uint32_t alpha = current >> 24;
        if (st.alphaOp != D3DTOP_DISABLE) {
            uint32_t a1 = Argument(st.alphaArg1, in, current, texel) >> 24;
            uint32_t a2 = Argument(st.alphaArg2, in, current, texel) >> 24;
            alpha = Operate(st.alphaOp, a1, a2, BlendFactorAlpha(st.alphaOp, in, texel));
        }
        current = alpha << 24 | out;
    }
    if (setup.specularEnable) {
        uint32_t out = current & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            out |= std::min<uint32_t>(Channel(current, shift) + Channel(in.specular, shift), 255)
                   << shift;
        }
        current = out;
    }
    return current;
}

// ALWAYS and any unknown function pass.
bool AlphaPasses(const Setup& setup, uint32_t alpha) {
    uint32_t ref = setup.alphaRef;
    switch (setup.alphaFunc) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return alpha < ref;
        case D3DCMP_EQUAL:
            return alpha == ref;
        case D3DCMP_LESSEQUAL:
            return alpha <= ref;
        case D3DCMP_GREATER:
            return alpha > ref;
        case D3DCMP_NOTEQUAL:
            return alpha != ref;
        case D3DCMP_GREATEREQUAL:
            return alpha >= ref;
        default:
            return true;
    }
}

// Only ZERO, ONE, SRCALPHA and INVSRCALPHA are modelled. Any other factor acts as ONE for the
// source and ZERO for the destination, so with both unknown the blend yields the source.
uint32_t Factor(DWORD blend, uint32_t srcAlpha, bool source) {
    switch (blend) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCALPHA:
            return srcAlpha;
        case D3DBLEND_INVSRCALPHA:
            return 255 - srcAlpha;
        default:
            return source ? 255 : 0;
    }
}

// x = source * fs (op) destination * fd; the result is round(x / 255) clamped to 0..255.
uint32_t BlendChannel(DWORD op, uint32_t s, uint32_t fs, uint32_t d, uint32_t fd) {
    int32_t x;
    switch (op) {
        // SUBTRACT of a source 100 and a destination 200 at full factors is negative and clamps to
        // 0.
        case D3DBLENDOP_SUBTRACT:
            x = static_cast<int32_t>(s * fs) - static_cast<int32_t>(d * fd);
            break;
        case D3DBLENDOP_REVSUBTRACT:
            x = static_cast<int32_t>(d * fd) - static_cast<int32_t>(s * fs);
            break;
        default:
            x = static_cast<int32_t>(s * fs + d * fd);
            break;
    }
    // Results above 255 clamp: ADD of 200 and 200 at full factors gives 400 and stores 255.
    return x <= 0 ? 0 : std::min<uint32_t>(Div255(static_cast<uint32_t>(x)), 255);
}

// Both factors come from the source alpha and apply alike to all four channels, alpha included.
uint32_t Blend(const Setup& setup, uint32_t src, uint32_t dst) {
    uint32_t sa = src >> 24;
    uint32_t fs = Factor(setup.srcBlend, sa, true);
    uint32_t fd = Factor(setup.destBlend, sa, false);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= BlendChannel(setup.blendOp, Channel(src, shift), fs, Channel(dst, shift), fd)
               << shift;
    }
    return out;
}

// Combines, tests and blends one pixel into the target; the one pixel pipeline of every path.
inline void ShadePixel(const Setup& setup, const PixelInputs& in, uint32_t* pixel,
                       bool opaqueTarget) {
    // A failed alpha test leaves the pixel untouched.
    uint32_t color = Combine(setup, in);
    if (setup.alphaTest && !AlphaPasses(setup, color >> 24)) {
        return;
    }
    if (setup.blend) {
        // An X8R8G8B8 target's unused byte is read as 255 and written as 255, whatever the blend
        // made of it.
        uint32_t dst = opaqueTarget ? (*pixel | 0xFF000000u) : *pixel;
        color = Blend(setup, color, dst);
    }
    *pixel = opaqueTarget ? (color | 0xFF000000u) : color;
}

// ---- vertices in fixed point -----------------------------------------------------------

struct FixedVertex {
    // Positions in 1/256 pixel; the colours are copied unchanged.
    int64_t x, y;
    int64_t s[kD3DStageCount], t[kD3DStageCount];  // texel coordinates, 16.16
    uint32_t diffuse, specular;
};

// Returning false drops every triangle that uses this vertex.
bool ToFixed(const Setup& setup, const RasterVertex& v, FixedVertex* out) {
    if (!(std::fabs(v.x) <= kMaxCoordinate) || !(std::fabs(v.y) <= kMaxCoordinate)) {
        return false;  // also rejects NaN
    }
    // lrint rounds to the nearest sub-pixel in the current rounding mode.
    out->x = std::lrint(v.x * static_cast<float>(kSubOne));
    out->y = std::lrint(v.y * static_cast<float>(kSubOne));
    out->diffuse = v.diffuse;
    out->specular = v.specular;
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        if (!TextureActive(st)) {
            // Inactive stages keep zero coordinates, which nothing reads.
            out->s[i] = out->t[i] = 0;
            continue;
        }
        // u times the texture width gives texels: u = 0.5 on a 64-wide texture is 32, stored as 32
        // << 16. Infinities clamp to 16384, but NaN passes std::clamp unchanged and is rejected
        // below.
        double s = std::clamp(static_cast<double>(v.u[st.set]) * st.width, -kMaxTexel, kMaxTexel);
        double t = std::clamp(static_cast<double>(v.v[st.set]) * st.height, -kMaxTexel, kMaxTexel);
        if (std::isnan(s) || std::isnan(t)) {
            return false;
        }
        out->s[i] = std::llrint(s * kTexelOne);
        out->t[i] = std::llrint(t * kTexelOne);
    }
    return true;
}

// An attribute interpolated exactly: value(X, Y) = floor(a0 + (na (X - x0) + nb (Y - y0)) / area)
// in the units of the attribute, stepped across a row without division.
struct Plane {
    // a0 is the attribute at vertex 0. na and nb are the numerators of its slopes per sub-pixel in
    // X and Y, over the doubled triangle area.
    int64_t a0, na, nb;
};

// Holds the exact value as value + remainder / area, with remainder in [0, area). Stepping across
// a row therefore never drifts from the plane's floor. area must be positive.
struct Stepper {
    int64_t value, remainder, stepValue, stepRemainder, area;
    void Start(const Plane& p, int64_t area_, int64_t x0, int64_t y0, int64_t X, int64_t Y) {
        area = area_;
        // Sub-pixel distances times numerators near 2^53 can pass 64 bits, so this sum is formed
        // in 128 bits.
        __int128 n =
            static_cast<__int128>(p.na) * (X - x0) + static_cast<__int128>(p.nb) * (Y - y0);
        __int128 q = FloorDiv128(n, area);
        value = p.a0 + static_cast<int64_t>(q);
        remainder = static_cast<int64_t>(n - q * area);
        // One pixel is kSubOne sub-pixels. With na = 1 and area = 3, step 256 splits into 85 and a
        // remainder of 1. Every third Next carries one more, adding exactly 256 over three pixels.
        int64_t step = p.na * kSubOne;
        stepValue = FloorDiv(step, area);
        stepRemainder = step - stepValue * area;
    }
    void Next() {
        value += stepValue;
        remainder += stepRemainder;
        if (remainder >= area) {
            remainder -= area;
            ++value;
        }
    }
};

// The slopes of a plane through the three vertices in the order given, with value at v[0] equal to
// a0. The area used with it must come from the same order; callers reorder the vertices so it is
// positive.
Plane MakePlane(const FixedVertex* v[3], int64_t a0, int64_t a1, int64_t a2) {
    int64_t dx1 = v[1]->x - v[0]->x, dy1 = v[1]->y - v[0]->y;
    int64_t dx2 = v[2]->x - v[0]->x, dy2 = v[2]->y - v[0]->y;
    return {a0, (a1 - a0) * dy2 - (a2 - a0) * dy1, (a2 - a0) * dx1 - (a1 - a0) * dx2};
}

// Minification when a step of one pixel moves more than one texel along x or y.
bool Minifies(const Plane& s, const Plane& t, int64_t area) {
    using U = unsigned __int128;
    auto square = [](int64_t x) { return static_cast<U>(static_cast<__int128>(x) * x); };
    U limit = square(area) << (2 * (16 - kSubBits));
    return square(s.na) + square(t.na) > limit || square(s.nb) + square(t.nb) > limit;
}

// One filter per triangle, since its planes give constant steps across it.
DWORD ChosenFilter(const Stage& st, const Plane& s, const Plane& t, int64_t area) {
    return Minifies(s, t, area) ? st.minFilter : st.magFilter;
}

// Every filter other than NONE and POINT samples bilinearly.
bool IsLinear(DWORD filter) {
    return filter != D3DTEXF_NONE && filter != D3DTEXF_POINT;
}

// Twice the triangle's area, in sub-pixels squared. With y growing downward, a positive value is
// clockwise on screen.
int64_t SignedArea(const FixedVertex& a, const FixedVertex& b, const FixedVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// D3DCULL_CCW drops negative (counter-clockwise) triangles and D3DCULL_CW positive ones; any other
// mode keeps both.
bool Culled(DWORD cull, int64_t area) {
    return (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0);
}

// ---- draws the span kernels take -------------------------------------------------------

// The blend as a span kernel: blending off, or from the source alpha, without alpha test.
bool SpanBlendOf(const Setup& setup, SpanBlend* mode) {
    if (setup.alphaTest) {
        return false;
    }
    if (!setup.blend) {
        *mode = SpanBlend::kOff;
        return true;
    }
    if (setup.srcBlend != D3DBLEND_SRCALPHA) {
        return false;
    }
    if (setup.destBlend == D3DBLEND_INVSRCALPHA && setup.blendOp == D3DBLENDOP_ADD) {
        *mode = SpanBlend::kNormal;
    } else if (setup.destBlend == D3DBLEND_ONE && setup.blendOp == D3DBLENDOP_ADD) {
        *mode = SpanBlend::kAdd;
    } else if (setup.destBlend == D3DBLEND_ONE && setup.blendOp == D3DBLENDOP_SUBTRACT) {
        *mode = SpanBlend::kSubtract;
    } else if (setup.destBlend == D3DBLEND_ONE && setup.blendOp == D3DBLENDOP_REVSUBTRACT) {
        *mode = SpanBlend::kRevSubtract;
    } else {
        return false;
    }
    return true;
}

// The one-texture draws the engine makes most: colour from the texture, or mixed toward
// the diffuse colour by the texture factor's alpha (a tint); alpha the texture's times the
// diffuse alpha; nothing else.
struct SpanStage {
    // True for the BLENDFACTORALPHA colour op, false for a plain SELECTARG1 of the texture.
    bool tinted;
    bool direct32;       // 32-bit texels are read directly
    uint32_t alphaMask;  // X8 texels read opaque
    // The texture factor's alpha: the weight of the diffuse colour in a tint.
    uint32_t factor;
    // The diffuse colour the texel is mixed toward.
    uint32_t tint;
};

// Accepts a single active textured stage without specular. Its colour must be the texture
// (SELECTARG1) or BLENDFACTORALPHA of diffuse and texture. Its alpha op must be MODULATE of
// texture and diffuse, in either order.
bool SpanStageOf(const Setup& setup, uint32_t diffuse, SpanStage* out) {
    const Stage& st = setup.stages[0];
    if (setup.stageCount != 1 || setup.specularEnable || !TextureActive(st)) {
        return false;
    }
    bool plain = st.colorOp == D3DTOP_SELECTARG1 && ReadsTexture(st.colorArg1);
    bool tinted = st.colorOp == D3DTOP_BLENDFACTORALPHA &&
                  (st.colorArg1 & D3DTA_SELECTMASK) == D3DTA_DIFFUSE && ReadsTexture(st.colorArg2);
    bool alphaModulated =
        st.alphaOp == D3DTOP_MODULATE &&
        ((ReadsTexture(st.alphaArg1) && (st.alphaArg2 & D3DTA_SELECTMASK) == D3DTA_DIFFUSE) ||
         (ReadsTexture(st.alphaArg2) && (st.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_DIFFUSE));
    if (!(plain || tinted) || !alphaModulated) {
        return false;
    }
    D3DFORMAT format = st.texture->Format();
    out->tinted = tinted;
    out->direct32 = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    out->alphaMask = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    out->factor = setup.tfactor >> 24;
    out->tint = diffuse;
    return true;
}

// ---- per-channel tables ----------------------------------------------------------------

// The stage sampling the texture, when exactly one does and no stage blends by its alpha.
int TabulatedStage(const Setup& setup) {
    int textured = -1;
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        if (!TextureActive(st)) {
            continue;
        }
        if (textured >= 0 || st.colorOp == D3DTOP_BLENDTEXTUREALPHA ||
            st.alphaOp == D3DTOP_BLENDTEXTUREALPHA) {
            return -1;
        }
        textured = i;
    }
    return textured;
}

// The tables for this draw: the last few are kept, since text alternates between its
// outline and its face colour draw by draw.
const ChannelTables& TablesFor(const Setup& setup, int textured, uint32_t diffuse,
                               uint32_t specular) {
    const Stage& sampled = setup.stages[textured];
    D3DFORMAT format = sampled.texture->Format();
    // Room for six values per stage for up to eight stages, plus the seven values appended after
    // them.
    std::array<uint32_t, 8 * 6 + 8> key{};
    size_t k = 0;
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        for (DWORD value :
             {st.colorOp, st.colorArg1, st.colorArg2, st.alphaOp, st.alphaArg1, st.alphaArg2}) {
            key[k++] = value;
        }
    }
    key[k++] = static_cast<uint32_t>(setup.stageCount);
    key[k++] = static_cast<uint32_t>(textured);
    key[k++] = static_cast<uint32_t>(format);
    key[k++] = diffuse;
    key[k++] = specular;
    key[k++] = setup.tfactor;
    key[k++] = setup.specularEnable;

    // Four entries per thread, overwritten in turn rather than by last use. A returned reference
    // stays valid until four further misses on the same thread.
    constexpr size_t kKept = 4;
    thread_local std::array<ChannelTables, kKept> cache;
    thread_local size_t next = 0;
    for (const ChannelTables& t : cache) {
        if (t.valid && t.key == key) {
            return t;
        }
    }
    ChannelTables& t = cache[next];
    next = (next + 1) % kKept;
    t.key = key;
    t.valid = true;
    t.opaqueTexels = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;

    // Every stage but the sampled one reads white, as the draw paths give stages without a
    // texture.
    PixelInputs in{};
    in.diffuse = diffuse;
    in.specular = specular;
    in.tfactor = setup.tfactor;
    for (int i = 0; i < setup.stageCount; ++i) {
        in.texels[i] = 0xFFFFFFFFu;
    }
    // A4R4G4B4 channels take 16 values, A8 texels have no colour, 32-bit ones any value.
    int step = format == D3DFMT_A4R4G4B4 ? 0x11 : 1;
    for (int value = 0; value < 256; value += step) {
        // A texel with all four channels equal to value. Since each output channel depends only on
        // the same texel channel, one Combine fills entry value in all four tables.
        in.texels[textured] = static_cast<uint32_t>(value) * 0x01010101u;
        uint32_t color = Combine(setup, in);
        for (int c = 0; c < 4; ++c) {
            t.bytes[c][value] = static_cast<uint8_t>(color >> (8 * c));
        }
    }
    // A 16-bit texel's first byte holds blue (low nibble) and green, and its second red and alpha.
    // So low[first byte] | high[second byte] is the combined colour, with nibbles expanded by
    // 0x11.
    if (format == D3DFMT_A4R4G4B4) {
        for (int byte = 0; byte < 256; ++byte) {
            int first = (byte & 0xF) * 0x11, second = (byte >> 4) * 0x11;
            t.low[byte] = uint32_t{t.bytes[0][first]} | uint32_t{t.bytes[1][second]} << 8;
            t.high[byte] = uint32_t{t.bytes[2][first]} << 16 | uint32_t{t.bytes[3][second]} << 24;
        }
        // constantColor means red, green and blue come out the same for all 16 nibble values, so
        // only alpha varies; alphaOnly[0] holds the colour for nibble 0.
        t.constantColor = true;
        for (int c = 0; c < 4; ++c) {
            for (int n = 0; n < 16; ++n) {
                t.nibbles[c][n] = t.bytes[c][n * 0x11];
                t.constantColor = t.constantColor && (c == 3 || t.nibbles[c][n] == t.nibbles[c][0]);
            }
        }
        t.alphaOnly[0] = uint32_t{t.nibbles[0][0]} | uint32_t{t.nibbles[1][0]} << 8 |
                         uint32_t{t.nibbles[2][0]} << 16;
    } else if (format != D3DFMT_A8) {
        // For 32-bit texels, shifted[c][v] is output byte c already in its place, so a pixel is
        // the OR of four lookups.
        for (int c = 0; c < 4; ++c) {
            for (int v = 0; v < 256; ++v) {
                t.shifted[c][v] = uint32_t{t.bytes[c][v]} << (8 * c);
            }
        }
    } else {
        // A8 texels read as black, so red, green and blue are the outputs for 0 and only alpha
        // varies with the texel.
        uint32_t color =
            uint32_t{t.bytes[0][0]} | uint32_t{t.bytes[1][0]} << 8 | uint32_t{t.bytes[2][0]} << 16;
        for (int a = 0; a < 256; ++a) {
            t.alphaOnly[a] = color | uint32_t{t.bytes[3][a]} << 24;
        }
    }
    return t;
}

// ---- the triangle path -----------------------------------------------------------------

void DrawTriangle(const Setup& setup, const FixedVertex& p0, const FixedVertex& p1,
                  const FixedVertex& p2) {
    // Fills the pixels whose centres lie inside the triangle under the top-left rule, combining
    // and blending each. Colours stay flat from p0 unless Gouraud interpolation is needed.
    int64_t area = SignedArea(p0, p1, p2);
    if (area == 0 || Culled(setup.cull, area)) {
        return;
    }
    const FixedVertex* v[3] = {&p0, &p1, &p2};
    // Reordering to a positive area makes every edge function positive inside and keeps the
    // planes' divisor positive.
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }
    IDirect3DSurface9* target = setup.target;
    int width = target->Width(), height = target->Height();

    int64_t minX = std::min({v[0]->x, v[1]->x, v[2]->x}),
            maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
    int64_t minY = std::min({v[0]->y, v[1]->y, v[2]->y}),
            maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
    // The rows and columns whose centres fall in the bounding box, clipped to the target.
    int64_t rowFirst = std::max<int64_t>(CeilDiv(minY, kSubOne), 0);
    int64_t rowLast = std::min<int64_t>(FloorDiv(maxY, kSubOne), height - 1);
    int64_t colFirst = std::max<int64_t>(CeilDiv(minX, kSubOne), 0);
    int64_t colLast = std::min<int64_t>(FloorDiv(maxX, kSubOne), width - 1);
    if (rowFirst > rowLast || colFirst > colLast) {
        return;
    }

    struct Edge {
        int64_t a, dx, dy, px, py, threshold;
    } edges[3];
    for (int i = 0; i < 3; ++i) {
        const FixedVertex* p = v[i];
        const FixedVertex* q = v[(i + 1) % 3];
        int64_t dx = q->x - p->x, dy = q->y - p->y;
        // Edges going up (dy < 0) and horizontal edges going right include centres lying exactly
        // on them (threshold 0). Other edges need 1, so a centre on an edge shared by two
        // triangles is drawn once.
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // E = dx (Y - py) - dy (X - px) is the edge's cross product, positive inside; a is its
        // change per pixel across a row.
        edges[i] = {-dy * kSubOne, dx, dy, p->x, p->y, topLeft ? 0 : 1};
    }

    // Colours: flat shading takes the first vertex of the triangle as given.
    bool gouraud = setup.gouraud && !(p0.diffuse == p1.diffuse && p1.diffuse == p2.diffuse &&
                                      p0.specular == p1.specular && p1.specular == p2.specular);
    Plane colorPlanes[8];
    if (gouraud) {
        for (int c = 0; c < 8; ++c) {
            auto channel = [&](const FixedVertex* x) {
                uint32_t color = c < 4 ? x->diffuse : x->specular;
                // Each channel carries 16 fractional bits; it is rounded and clamped back to 0-255
                // per pixel below.
                return static_cast<int64_t>(Channel(color, (c % 4) * 8)) << 16;
            };
            colorPlanes[c] = MakePlane(v, channel(v[0]), channel(v[1]), channel(v[2]));
        }
    }
    Plane sPlanes[kD3DStageCount], tPlanes[kD3DStageCount];
    bool linear[kD3DStageCount] = {};
    for (int i = 0; i < setup.stageCount; ++i) {
        if (TextureActive(setup.stages[i])) {
            sPlanes[i] = MakePlane(v, v[0]->s[i], v[1]->s[i], v[2]->s[i]);
            tPlanes[i] = MakePlane(v, v[0]->t[i], v[1]->t[i], v[2]->t[i]);
            linear[i] = IsLinear(ChosenFilter(setup.stages[i], sPlanes[i], tPlanes[i], area));
        }
    }

    PixelInputs in{};
    in.diffuse = p0.diffuse;
    in.specular = p0.specular;
    in.tfactor = setup.tfactor;
    // X8R8G8B8 targets get their alpha byte forced to 255.
    bool opaqueTarget = target->Format() == D3DFMT_X8R8G8B8;
    Stepper s[kD3DStageCount], t[kD3DStageCount], colors[8]{};
    SpanBlend mode = SpanBlend::kOff;
    bool spanBlend = SpanBlendOf(setup, &mode);
    // The common draws sample their texture and blend whole spans.
    SpanStage ss{};
    // The simple path needs one colour for the whole row, so Gouraud triangles take the per-pixel
    // path.
    bool simple = spanBlend && !gouraud && SpanStageOf(setup, p0.diffuse, &ss);
    thread_local std::vector<uint32_t> span;

    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        int64_t Y = row * kSubOne;
        int64_t first = colFirst, last = colLast;
        for (const Edge& e : edges) {
            int64_t b = e.dx * (Y - e.py) + e.dy * e.px;  // E(px) = a px + b >= threshold
            // A positive a bounds the row from the left and a negative one from the right. A
            // horizontal edge (a = 0) admits the whole row or none of it.
            if (e.a > 0) {
                first = std::max(first, CeilDiv(e.threshold - b, e.a));
            } else if (e.a < 0) {
                last = std::min(last, FloorDiv(b - e.threshold, -e.a));
            } else if (b < e.threshold) {
                first = last + 1;
            }
        }
        if (first > last) {
            continue;
        }
        // The steppers restart each row exactly at its first pixel, so no error carries from row
        // to row.
        int64_t X = first * kSubOne;
        for (int i = 0; i < setup.stageCount; ++i) {
            if (TextureActive(setup.stages[i])) {
                s[i].Start(sPlanes[i], area, v[0]->x, v[0]->y, X, Y);
                t[i].Start(tPlanes[i], area, v[0]->x, v[0]->y, X, Y);
            }
        }
        if (gouraud) {
            for (int c = 0; c < 8; ++c) {
                colors[c].Start(colorPlanes[c], area, v[0]->x, v[0]->y, X, Y);
            }
        }
        uint32_t* out = reinterpret_cast<uint32_t*>(target->Bits() + row * target->Pitch()) + first;
        int count = static_cast<int>(last - first + 1);
        // The thread_local span keeps its storage from row to row and draw to draw.
        span.resize(static_cast<size_t>(count));
        if (simple) {
            const Stage& st = setup.stages[0];
            auto fill = [&](auto fetch) {
                for (int k = 0; k < count; ++k) {
                    span[static_cast<size_t>(k)] =
                        linear[0] ? SampleLinearWith(st, s[0].value, t[0].value, fetch)
                                  : SamplePointWith(st, s[0].value, t[0].value, fetch);
                    s[0].Next();
                    t[0].Next();
                }
            };
            // 32-bit texels are read straight from the texture with the X8 alpha mask ORed in
            // here, so the kernels get a mask of 0.
            if (ss.direct32) {
                const uint8_t* base = st.texture->Bits();
                ptrdiff_t pitch = st.texture->Pitch();
                uint32_t mask = ss.alphaMask;
                fill([base, pitch, mask](int x, int y) {
                    return reinterpret_cast<const uint32_t*>(base + y * pitch)[x] | mask;
                });
            } else {
                fill([&](int x, int y) { return Texel(st, x, y); });
            }
            if (ss.tinted) {
                // The raw texels go to the kernel together with the texture factor's alpha, the
                // tint and the diffuse alpha, instead of passing through Combine.
                BlendTintedSpan(mode, out, span.data(), count, ss.factor, ss.tint, p0.diffuse >> 24,
                                0, opaqueTarget);
            } else {
                BlendSpan(mode, out, span.data(), count, p0.diffuse >> 24, 0, opaqueTarget);
            }
            continue;
        }
        // The per-pixel path: sample the texels, interpolate the colours, run Combine, then buffer
        // the result for one span blend or shade it at once.
        for (int k = 0; k < count; ++k) {
            for (int i = 0; i < setup.stageCount; ++i) {
                const Stage& st = setup.stages[i];
                if (!TextureActive(st)) {
                    in.texels[i] = 0xFFFFFFFFu;
                    continue;
                }
                in.texels[i] = linear[i] ? SampleLinear(st, s[i].value, t[i].value)
                                         : SamplePoint(st, s[i].value, t[i].value);
                s[i].Next();
                t[i].Next();
            }
            if (gouraud) {
                // Rebuilt channel by channel from the eight interpolated values.
                in.diffuse = in.specular = 0;
                for (int c = 0; c < 8; ++c) {
                    uint32_t value = static_cast<uint32_t>(
                        std::clamp<int64_t>((colors[c].value + 0x8000) >> 16, 0, 255));
                    (c < 4 ? in.diffuse : in.specular) |= value << ((c % 4) * 8);
                    colors[c].Next();
                }
            }
            if (spanBlend) {
                span[static_cast<size_t>(k)] = Combine(setup, in);
            } else {
                ShadePixel(setup, in, out + k, opaqueTarget);
            }
        }
        if (spanBlend) {
            // One span blend per row for the colours buffered above, which carry Combine's own
            // alpha.
            BlendSpan(mode, out, span.data(), count, 255, 0, opaqueTarget);
        }
    }
}

// ---- the span blitter ------------------------------------------------------------------

// Texel index along one axis for each pixel of a span: floor of the exact affine value
// through (p0, a0) and (p1, a1), the same value the triangle path interpolates.
void TexelIndices(int64_t first, int64_t last, int64_t p0, int64_t a0, int64_t p1, int64_t a1,
                  int size, DWORD address, std::vector<int>& out) {
    // Ordering the two points so den > 0 keeps the remainder arithmetic valid. den is never 0
    // here, since the quad's area is nonzero.
    int64_t den = p1 - p0;
    if (den < 0) {
        den = -den;
        std::swap(p0, p1);
        std::swap(a0, a1);
    }
    out.resize(static_cast<size_t>(last - first + 1));
    // The floor stepped pixel by pixel: value = numerator / den, remainder kept in [0, den).
    int64_t numerator = a0 * den + (a1 - a0) * (first * kSubOne - p0);
    int64_t value = FloorDiv(numerator, den);
    int64_t remainder = numerator - value * den;
    int64_t step = (a1 - a0) * kSubOne;
    int64_t stepValue = FloorDiv(step, den);
    int64_t stepRemainder = step - stepValue * den;
    // Points 0 and 2560 (10 pixels) with coordinates 0 and 10 << 16 give a step of 10 * 65536 *
    // 256 / 2560 = 65536. That is one texel per pixel, so the indices run on consecutively from
    // value's texel.
    if (stepValue == kTexelOne && stepRemainder == 0) {
        // Unscaled, as text and most pictures are drawn: one texel per pixel.
        int64_t texel = value >> 16;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = Address(texel + static_cast<int64_t>(i), size, address);
        }
        return;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = Address(value >> 16, size, address);
        value += stepValue;
        remainder += stepRemainder;
        if (remainder >= den) {
            remainder -= den;
            ++value;
        }
    }
}

// Draws a strip of four vertices that forms an axis-aligned rectangle with point sampling;
// false when the quad is not one (the triangle path draws it then).
bool DrawAxisAlignedQuad(const Setup& setup, const FixedVertex q[4]) {
    // Vertices 0 and 1 must share a row and 0 and 2 a column, with 3 completing the rectangle; any
    // other layout falls back to the triangle path.
    if (q[0].y != q[1].y || q[2].y != q[3].y || q[0].x != q[2].x || q[1].x != q[3].x) {
        return false;
    }
    // A flat strip colours triangle 0 from vertex 0 and triangle 1 from vertex 1, so those two
    // must match. Gouraud needs all four equal for one constant colour.
    bool sameColors = q[0].diffuse == q[1].diffuse && q[0].specular == q[1].specular;
    if (setup.gouraud) {
        sameColors = sameColors && q[2].diffuse == q[0].diffuse && q[3].diffuse == q[0].diffuse &&
                     q[2].specular == q[0].specular && q[3].specular == q[0].specular;
    }
    if (!sameColors) {
        return false;
    }
    // The strip's second triangle (1, 3, 2) has the same winding as (0, 1, 2), so one cull test
    // covers both. Nothing to draw counts as drawn.
    int64_t area = SignedArea(q[0], q[1], q[2]);
    if (area == 0 || Culled(setup.cull, area)) {
        return true;
    }
    const FixedVertex* tri[3] = {&q[0], &q[1], &q[2]};
    if (area < 0) {
        std::swap(tri[1], tri[2]);
    }
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        if (!TextureActive(st)) {
            continue;
        }
        // s must depend on x alone and t on y alone, or the texture is not laid square on the
        // rectangle.
        if (q[0].s[i] != q[2].s[i] || q[1].s[i] != q[3].s[i] || q[0].t[i] != q[1].t[i] ||
            q[2].t[i] != q[3].t[i]) {
            return false;
        }
        Plane s = MakePlane(tri, tri[0]->s[i], tri[1]->s[i], tri[2]->s[i]);
        Plane t = MakePlane(tri, tri[0]->t[i], tri[1]->t[i], tri[2]->t[i]);
        // This path only point-samples, so a linear filter sends the quad to the triangle path.
        if (IsLinear(ChosenFilter(st, s, t, area < 0 ? -area : area))) {
            return false;
        }
    }

    IDirect3DSurface9* target = setup.target;
    int64_t left = std::min(q[0].x, q[1].x), right = std::max(q[0].x, q[1].x);
    int64_t top = std::min(q[0].y, q[2].y), bottom = std::max(q[0].y, q[2].y);
    // Left and top edges include the pixel centres on them, right and bottom do not.
    int64_t colFirst = std::max<int64_t>(CeilDiv(left, kSubOne), 0);
    // A right edge at 20.0 pixels (5120) gives colLast 19, since centre 20 lies on the edge. A
    // left edge at 10.5 (2688) gives colFirst 11.
    int64_t colLast = std::min<int64_t>(CeilDiv(right, kSubOne) - 1, target->Width() - 1);
    int64_t rowFirst = std::max<int64_t>(CeilDiv(top, kSubOne), 0);
    int64_t rowLast = std::min<int64_t>(CeilDiv(bottom, kSubOne) - 1, target->Height() - 1);
    if (colFirst > colLast || rowFirst > rowLast) {
        return true;
    }

    // Per stage, the texel column of each pixel column and the texel row of each pixel row.
    thread_local std::vector<int> columns[kD3DStageCount], rows[kD3DStageCount];
    for (int i = 0; i < setup.stageCount; ++i) {
        const Stage& st = setup.stages[i];
        if (TextureActive(st)) {
            TexelIndices(colFirst, colLast, q[0].x, q[0].s[i], q[1].x, q[1].s[i], st.width,
                         st.addressU, columns[i]);
            TexelIndices(rowFirst, rowLast, q[0].y, q[0].t[i], q[2].y, q[2].t[i], st.height,
                         st.addressV, rows[i]);
        }
    }
    int count = static_cast<int>(colLast - colFirst + 1);
    bool opaqueTarget = target->Format() == D3DFMT_X8R8G8B8;

    SpanBlend mode = SpanBlend::kOff;
    bool spanBlend = SpanBlendOf(setup, &mode);
    thread_local std::vector<uint32_t> colors;
    colors.resize(static_cast<size_t>(count));
    // Texture columns read in order need no gathering.
    auto contiguous = [&](int stage) {
        const std::vector<int>& cols = columns[stage];
        for (size_t i = 1; i < cols.size(); ++i) {
            if (cols[i] != cols[0] + static_cast<int>(i)) {
                return false;
            }
        }
        return true;
    };
    SpanStage ss{};
    // Single-stage draws of 32-bit textures, blended straight from the texture rows.
    if (spanBlend && SpanStageOf(setup, q[0].diffuse, &ss) && ss.direct32) {
        // The texels go to the blend as they are, the tint and the diffuse alpha applied
        // there.
        const Stage& st = setup.stages[0];
        const std::vector<int>& cols = columns[0];
        bool inOrder = contiguous(0);
        for (int64_t row = rowFirst; row <= rowLast; ++row) {
            uint32_t* out =
                reinterpret_cast<uint32_t*>(target->Bits() + row * target->Pitch()) + colFirst;
            int texelRow = rows[0][static_cast<size_t>(row - rowFirst)];
            const auto* texels = reinterpret_cast<const uint32_t*>(
                st.texture->Bits() + static_cast<ptrdiff_t>(texelRow) * st.texture->Pitch());
            // In-order columns are read in place; otherwise the row's texels are gathered into
            // colors first.
            if (inOrder) {
                texels += cols[0];
            } else {
                for (int c = 0; c < count; ++c) {
                    colors[static_cast<size_t>(c)] = texels[cols[static_cast<size_t>(c)]];
                }
                texels = colors.data();
            }
            if (ss.tinted) {
                BlendTintedSpan(mode, out, texels, count, ss.factor, ss.tint, q[0].diffuse >> 24,
                                ss.alphaMask, opaqueTarget);
            } else {
                BlendSpan(mode, out, texels, count, q[0].diffuse >> 24, ss.alphaMask, opaqueTarget);
            }
        }
        return true;
    }
    // One textured stage with flat colours, drawn through the channel tables. A whole-rectangle
    // kernel handles in-order columns; otherwise rows are drawn one by one, with texels gathered
    // when out of order.
    if (int textured = spanBlend ? TabulatedStage(setup) : -1; textured >= 0) {
        const ChannelTables& tables = TablesFor(setup, textured, q[0].diffuse, q[0].specular);
        const IDirect3DSurface9* texture = setup.stages[textured].texture;
        D3DFORMAT format = texture->Format();
        size_t bytes = static_cast<size_t>(BytesPerPixel(format));
        const std::vector<int>& cols = columns[textured];
        bool inOrder = contiguous(textured);
        uint8_t* firstRow = target->Bits() + rowFirst * target->Pitch() + colFirst * 4;
        int rowCount = static_cast<int>(rowLast - rowFirst + 1);
        const int* texelRows = rows[textured].data();
        // kernel may be null for a format and blend it has no kernel for; CombineRow and BlendSpan
        // cover that case below.
        TabulatedKernel kernel = TabulatedKernelFor(tables, format, mode);
        uint32_t targetAlpha = opaqueTarget ? 0xFF000000u : 0;
        if (kernel && inOrder) {
            kernel(
                {firstRow, target->Pitch(), texture->Bits() + static_cast<size_t>(cols[0]) * bytes,
                 texture->Pitch(), texelRows, rowCount, count},
                tables, targetAlpha);
            return true;
        }
        thread_local std::vector<uint8_t> gathered;
        gathered.resize(static_cast<size_t>(count) * bytes);
        for (int r = 0; r < rowCount; ++r) {
            auto* out = reinterpret_cast<uint32_t*>(firstRow + r * target->Pitch());
            const uint8_t* texels =
                texture->Bits() + static_cast<ptrdiff_t>(texelRows[r]) * texture->Pitch();
            if (inOrder) {
                texels += static_cast<size_t>(cols[0]) * bytes;
            } else {
                for (size_t c = 0; c < static_cast<size_t>(count); ++c) {
                    std::memcpy(&gathered[c * bytes], texels + static_cast<size_t>(cols[c]) * bytes,
                                bytes);
                }
                texels = gathered.data();
            }
            if (kernel) {
                const int firstTexelRow = 0;
                // One row at a time: pitch 0 and a single texel-row index of 0 make the kernel
                // read just the row given.
                kernel({reinterpret_cast<uint8_t*>(out), 0, texels, 0, &firstTexelRow, 1, count},
                       tables, targetAlpha);
                continue;
            }
            // Without a kernel, the tables turn the row's texels into colours for an ordinary span
            // blend.
            CombineRow(tables, format, texels, count, colors.data());
            BlendSpan(mode, out, colors.data(), count, 255, 0, opaqueTarget);
        }
        return true;
    }

    // Everything else: texels at the precomputed indices, then Combine per pixel, blended row by
    // row or shaded pixel by pixel.
    PixelInputs in{};
    in.diffuse = q[0].diffuse;
    in.specular = q[0].specular;
    in.tfactor = setup.tfactor;
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        uint32_t* out =
            reinterpret_cast<uint32_t*>(target->Bits() + row * target->Pitch()) + colFirst;
        size_t r = static_cast<size_t>(row - rowFirst);
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < setup.stageCount; ++i) {
                const Stage& st = setup.stages[i];
                in.texels[i] = TextureActive(st)
                                   ? Texel(st, columns[i][static_cast<size_t>(c)], rows[i][r])
                                   : 0xFFFFFFFFu;
            }
            if (spanBlend) {
                colors[static_cast<size_t>(c)] = Combine(setup, in);
            } else {
                ShadePixel(setup, in, out + c, opaqueTarget);
            }
        }
        if (spanBlend) {
            BlendSpan(mode, out, colors.data(), count, 255, 0, opaqueTarget);
        }
    }
    return true;
}

}  // namespace

void Rasterizer::Draw(const RasterState& state, D3DPRIMITIVETYPE type, const RasterVertex* vertices,
                      UINT primitiveCount) {
    IDirect3DSurface9* target = state.target;
    // Nothing is drawn for a missing target, a target not 32 bits per pixel, zero primitives, or a
    // fill mode other than solid.
    if (!target || BytesPerPixel(target->Format()) != 4 || primitiveCount == 0 ||
        state.renderStates[D3DRS_FILLMODE] != D3DFILL_SOLID) {
        return;
    }
    Setup setup = MakeSetup(state);
    // A list takes three vertices per triangle, while the other types share vertices, n triangles
    // taking n + 2. vertices must hold that many.
    UINT vertexCount = type == D3DPT_TRIANGLELIST ? primitiveCount * 3 : primitiveCount + 2;
    // Kept from draw to draw: most draws are a few vertices, and allocating costs more.
    thread_local std::vector<FixedVertex> fixed;
    thread_local std::vector<uint8_t> valid;
    fixed.resize(vertexCount);
    valid.resize(vertexCount);
    // Each vertex is converted once, even when several strip or fan triangles share it.
    for (UINT i = 0; i < vertexCount; ++i) {
        valid[i] = ToFixed(setup, vertices[i], &fixed[i]);
    }
    // When m_fastPath is set, two-triangle strips try the rectangle path first. If it declines,
    // the loop below draws the two triangles.
    if (m_fastPath && type == D3DPT_TRIANGLESTRIP && primitiveCount == 2 && valid[0] && valid[1] &&
        valid[2] && valid[3] && DrawAxisAlignedQuad(setup, fixed.data())) {
        return;
    }
    for (UINT p = 0; p < primitiveCount; ++p) {
        UINT a, b, c;
        if (type == D3DPT_TRIANGLELIST) {
            a = p * 3, b = p * 3 + 1, c = p * 3 + 2;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            // Every second triangle of a strip is wound the other way round.
            a = p, b = (p % 2) ? p + 2 : p + 1, c = (p % 2) ? p + 1 : p + 2;
        } else {
            a = p + 1, b = p + 2, c = 0;
        }
        // A triangle is skipped when any of its vertices failed ToFixed; the other triangles still
        // draw.
        if (valid[a] && valid[b] && valid[c]) {
            // Flat shading takes its colour from the triangle's first vertex.
            FixedVertex first =
                fixed[type == D3DPT_TRIANGLEFAN ? p + 1 : (type == D3DPT_TRIANGLESTRIP ? p : a)];
            FixedVertex va = fixed[a];
            va.diffuse = first.diffuse;
            va.specular = first.specular;
            if (!setup.gouraud) {
                DrawTriangle(setup, va, fixed[b], fixed[c]);
            } else {
                DrawTriangle(setup, fixed[a], fixed[b], fixed[c]);
            }
        }
    }
}

}  // namespace d3d9
