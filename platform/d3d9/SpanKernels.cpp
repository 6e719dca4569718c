/*
 * Copies, tints and blends rows of 32-bit pixels into the target for the rasterizer's span
 * blitter, using the exact per-channel rounding that Div255 defines. BlendSpan and BlendTintedSpan
 * first run an AVX2 loop over whole groups of eight pixels when the processor has AVX2 (checked at
 * run time), then an SSE2 loop over groups of four when the build has SSE2, then a scalar loop.
 * Each loop starts where the previous one stopped, so all three forms must give the same bytes.
 * TabulatedKernelFor returns AVX2 kernels that convert texel rows through ChannelTables lookups
 * and blend them in one pass. CombineRow does the table conversion alone for one row.
 */
#include "platform/d3d9/SpanKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/d3d9/Rasterizer.h"

namespace d3d9 {
namespace {

#if defined(__x86_64__)
// Eight source pixels in 16-bit lanes (sLo the first four, sHi the last), their alpha final
// and aLo, aHi that alpha in every lane, blended into the eight target pixels d with the SSE2
// loop's operations below.
template <SpanBlend kBlend>
__attribute__((target("avx2"))) inline __m256i BlendEightAvx2(__m256i sLo, __m256i sHi, __m256i aLo,
                                                              __m256i aHi, __m256i d) {
    // Every product below fits a 16-bit lane: the normal sum is at most 255 * 255 = 65025, and
    // adding 128 gives 65153, still below 65536, so the unsigned high multiply by 257 sees the
    // whole value.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i factor257 = _mm256_set1_epi16(257);
    if constexpr (kBlend == SpanBlend::kNormal) {
        const __m256i full = _mm256_set1_epi16(255);
        __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
        // Each lane becomes s * a + d * (255 - a): with a = 255 the target term vanishes, and with
        // a = 0 the source term does.
        sLo = _mm256_add_epi16(_mm256_mullo_epi16(sLo, aLo),
                               _mm256_mullo_epi16(dLo, _mm256_sub_epi16(full, aLo)));
        sHi = _mm256_add_epi16(_mm256_mullo_epi16(sHi, aHi),
                               _mm256_mullo_epi16(dHi, _mm256_sub_epi16(full, aHi)));
    } else {
        // The other modes first scale the source by its alpha, then combine it with the target in
        // bytes, saturating at 0 and 255.
        sLo = _mm256_mullo_epi16(sLo, aLo);
        sHi = _mm256_mullo_epi16(sHi, aHi);
    }
    // round(x / 255) as (x + 128) * 257 >> 16, as in the SSE2 loop.
    __m256i x = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(sLo, half), factor257),
                                    _mm256_mulhi_epu16(_mm256_add_epi16(sHi, half), factor257));
    if constexpr (kBlend == SpanBlend::kNormal) {
        return x;
    } else if constexpr (kBlend == SpanBlend::kAdd) {
        // Saturating byte add: a target of 200 plus a scaled source of 100 stores 255.
        return _mm256_adds_epu8(d, x);
    } else if constexpr (kBlend == SpanBlend::kSubtract) {
        // Source minus target, clamped at 0.
        return _mm256_subs_epu8(x, d);
    } else {
        // Target minus source, clamped at 0.
        return _mm256_subs_epu8(d, x);
    }
}

// Each pixel's alpha in every 16-bit lane of it.
__attribute__((target("avx2"))) inline __m256i AlphaLanesAvx2(__m256i wide) {
    // Shuffle control 0xFF selects word 3 of each group of four, which is a pixel's alpha word, in
    // both halves, so all four lanes of each pixel hold its alpha.
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, 0xFF), 0xFF);
}

// The same for eight source pixels as they are stored.
template <SpanBlend kBlend>
__attribute__((target("avx2"))) inline __m256i BlendEightAvx2(__m256i s, __m256i d) {
    // With blending off the source is the result, and d goes unused.
    if constexpr (kBlend == SpanBlend::kOff) {
        return s;
    }
    const __m256i zero = _mm256_setzero_si256();
    // The 256-bit unpacks work within each 128-bit half, so sLo holds pixels 0, 1, 4 and 5 and sHi
    // holds pixels 2, 3, 6 and 7; packus splits the same way, so the pixels come back in their
    // order.
    __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
    return BlendEightAvx2<kBlend>(sLo, sHi, AlphaLanesAvx2(sLo), AlphaLanesAvx2(sHi), d);
}

// The SSE2 loop's shortcuts for eight pixels: transparent sources keep the target, opaque
// ones replace it with normal blending.
enum class Shortcut { kNone, kKeep, kReplace };

template <SpanBlend kBlend>
__attribute__((target("avx2"))) inline Shortcut ShortcutAvx2(__m256i s) {
    // Only each pixel's alpha byte survives, so the low three bytes of every lane are zero and
    // compare equal in both tests; only the alpha bytes decide the result.
    const __m256i alpha = _mm256_and_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    // Subtract is left out because a transparent source turns the target black there, and with
    // blending off the source must still be stored.
    if constexpr (kBlend != SpanBlend::kOff && kBlend != SpanBlend::kSubtract) {
        uint32_t transparent = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(alpha, _mm256_setzero_si256())));
        // movemask gives one bit per byte, and 0x88888888 picks bit 3 of each nibble, which is the
        // alpha byte of each of the eight pixels; the test holds only when all eight alphas are 0.
        if ((transparent & 0x88888888u) == 0x88888888u) {
            return Shortcut::kKeep;
        }
    }
    // Only normal blending turns an alpha of 255 into the source itself; the other modes still
    // combine with the target.
    if constexpr (kBlend == SpanBlend::kNormal) {
        uint32_t opaque = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(alpha, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))));
        if ((opaque & 0x88888888u) == 0x88888888u) {
            return Shortcut::kReplace;
        }
    }
    return Shortcut::kNone;
}

// Normal blending of pixels whose alpha is the source alpha, eight at a time on processors
// with AVX2. Returns how many pixels it did.
__attribute__((target("avx2"))) int BlendNormalAvx2(uint32_t* out, const uint32_t* src, int count,
                                                    uint32_t alphaMask, uint32_t targetAlpha) {
    // alphaMask is set in every source pixel and targetAlpha in every target pixel read and every
    // pixel stored, as in the SSE2 and scalar loops.
    const __m256i sourceMask = _mm256_set1_epi32(static_cast<int>(alphaMask));
    const __m256i targetMask = _mm256_set1_epi32(static_cast<int>(targetAlpha));
    int i = 0;
    // Only whole groups of eight are done, and the returned index is where the caller's narrower
    // loops take over; for example, count 21 returns 16.
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)),
                                    sourceMask);
        Shortcut shortcut = ShortcutAvx2<SpanBlend::kNormal>(s);
        if (shortcut == Shortcut::kKeep) {
            continue;
        }
        // Eight opaque pixels are stored as the source without the target being read.
        __m256i result = s;
        if (shortcut == Shortcut::kNone) {
            __m256i d = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i)), targetMask);
            result = BlendEightAvx2<SpanBlend::kNormal>(s, d);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(result, targetMask));
    }
    return i;
}

bool HasAvx2() {
    // The CPU query runs once, at the first call; a function-local static is initialized once even
    // with concurrent callers.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target("avx2"))) int CopyOrAvx2(uint32_t* out, const uint32_t* src, int count,
                                               uint32_t bits) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(bits));
    int i = 0;
    // Sixteen pixels per pass as two 256-bit loads and stores, which leaves up to fifteen for
    // CopySpan's narrower loops.
    for (; i + 16 <= count; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(a, mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_or_si256(b, mask));
    }
    return i;
}
#endif

// The source pixels with bits set in each: what an unblended draw of pixels whose alpha is
// final stores. Without bits to set that is the row itself, and memcpy copies it fastest.
void CopySpan(uint32_t* out, const uint32_t* src, int count, uint32_t bits) {
    // memcpy requires out and src not to overlap; a count of 0 copies nothing.
    if (bits == 0) {
        std::memcpy(out, src, static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    int i = 0;
#if defined(__x86_64__)
    // Each loop leaves i at the first pixel it did not do: SSE2 goes on in fours, and the scalar
    // loop takes the last up to three.
    if (HasAvx2()) {
        i = CopyOrAvx2(out, src, count, bits);
    }
#endif
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(static_cast<int>(bits));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i),
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), mask));
    }
#endif
    for (; i < count; ++i) {
        out[i] = src[i] | bits;
    }
}

#if defined(__x86_64__)
// BlendSpanKernel for texels tinted first (factor 0: not tinted), eight at a time: every
// channel is one formula, Div255(texel * scale + offset), with scale 255 - factor and offset
// tint * factor for the colour, and scale the diffuse alpha and offset 0 for the alpha (the
// MODULATE of the alpha stage). Returns how many pixels it did.
template <SpanBlend kBlend>
__attribute__((target("avx2"))) int BlendTintedAvx2(uint32_t* out, const uint32_t* src, int count,
                                                    uint32_t factor, uint32_t tint,
                                                    uint32_t diffuseAlpha, uint32_t alphaMask,
                                                    uint32_t targetAlpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i factor257 = _mm256_set1_epi16(257);
    const __m256i sourceMask = _mm256_set1_epi32(static_cast<int>(alphaMask));
    const __m256i targetMask = _mm256_set1_epi32(static_cast<int>(targetAlpha));
    // Factor and diffuseAlpha must be at most 255 for every lane below to stay within 16 bits:
    // texel * scale + offset is at most 255 * (255 - f) + 255 * f = 65025.
    const auto keep = static_cast<int16_t>(255 - factor);
    const auto alpha = static_cast<int16_t>(diffuseAlpha);
    // setr lists lanes from the lowest, so words 0 to 2 of each pixel are blue, green and red, and
    // word 3, the alpha, gets diffuseAlpha as its scale and 0 as its offset.
    const __m256i scale = _mm256_setr_epi16(keep, keep, keep, alpha, keep, keep, keep, alpha, keep,
                                            keep, keep, alpha, keep, keep, keep, alpha);
    // Example: tint red 200 with factor 128 gives a red offset of 25600, and a texel red of 100
    // then becomes Div255(100 * 127 + 25600) = 150, as in TintSpan.
    const auto blue = static_cast<int16_t>(Channel(tint, 0) * factor);
    const auto green = static_cast<int16_t>(Channel(tint, 8) * factor);
    const auto red = static_cast<int16_t>(Channel(tint, 16) * factor);
    const __m256i offset = _mm256_setr_epi16(blue, green, red, 0, blue, green, red, 0, blue, green,
                                             red, 0, blue, green, red, 0);
    // Same rounding as the SSE2 loop's div255.
    auto combine = [&](__m256i texels) __attribute__((target("avx2"))) {
        __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(texels, scale), offset);
        return _mm256_mulhi_epu16(_mm256_add_epi16(x, half), factor257);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i t = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)),
                                    sourceMask);
        // Unlike the untinted kernels, the shortcuts are tested after combining, because the
        // diffuse alpha scales the texel's alpha first.
        __m256i sLo = combine(_mm256_unpacklo_epi8(t, zero));
        __m256i sHi = combine(_mm256_unpackhi_epi8(t, zero));
        __m256i aLo = AlphaLanesAvx2(sLo), aHi = AlphaLanesAvx2(sHi);
        // The shortcuts of ShortcutAvx2, read from the alpha lanes.
        if constexpr (kBlend != SpanBlend::kOff && kBlend != SpanBlend::kSubtract) {
            // testz holds when every alpha lane is 0, that is, when all eight pixels combine to
            // transparent.
            if (_mm256_testz_si256(_mm256_or_si256(aLo, aHi), _mm256_or_si256(aLo, aHi))) {
                continue;
            }
        }
        __m256i result;
        // The AND of the two alpha vectors is 255 in a lane only when both are, since no value
        // exceeds 255; a movemask of -1 means every lane matched, so all eight pixels are opaque.
        if (kBlend == SpanBlend::kOff ||
            (kBlend == SpanBlend::kNormal &&
             _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(aLo, aHi), full)) == -1)) {
            // Packing with unsigned saturation turns the combined 16-bit lanes back into bytes in
            // pixel order.
            result = _mm256_packus_epi16(sLo, sHi);
        } else {
            __m256i d = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i)), targetMask);
            result = BlendEightAvx2<kBlend>(sLo, sHi, aLo, aHi, d);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(result, targetMask));
    }
    return i;
}

using TintedKernel = int (*)(uint32_t*, const uint32_t*, int, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t);
// Indexed by the SpanBlend value, so the entries must stay in the order kOff, kNormal, kAdd,
// kSubtract, kRevSubtract, and those values must be 0 to 4.
constexpr std::array<TintedKernel, 5> kTintedKernels = {
    BlendTintedAvx2<SpanBlend::kOff>, BlendTintedAvx2<SpanBlend::kNormal>,
    BlendTintedAvx2<SpanBlend::kAdd>, BlendTintedAvx2<SpanBlend::kSubtract>,
    BlendTintedAvx2<SpanBlend::kRevSubtract>};
#endif

// kFullDiffuse means diffuseAlpha is 255, so the source alpha is the texel's own, since Div255(a *
// 255) = a; the kernels then skip that multiply and can take the opaque shortcut.
template <SpanBlend kBlend, bool kFullDiffuse>
void BlendSpanKernel(uint32_t* out, const uint32_t* src, int count, uint32_t diffuseAlpha,
                     uint32_t alphaMask, bool opaqueTarget) {
    // An opaque target is read with alpha 255 and every pixel stored into it gets alpha 255.
    uint32_t targetAlpha = opaqueTarget ? 0xFF000000u : 0;
    if constexpr (kBlend == SpanBlend::kOff) {
        // Into an opaque target, or with the alpha kept, the colour is stored as it is.
        if (opaqueTarget || kFullDiffuse) {
            // An opaque target overwrites the alpha anyway, and at full diffuse the alpha needs no
            // scaling, so the row is copied with the alpha bits set.
            CopySpan(out, src, count, alphaMask | targetAlpha);
            return;
        }
    }
    int i = 0;
#if defined(__x86_64__)
    if (HasAvx2()) {
        // AVX2 covers normal blending at full diffuse and, through the tinted kernels with factor
        // 0 and tint 0 (scale 255 and offset 0, so colour channels pass unchanged), every mode
        // below full diffuse; other cases start at the SSE2 loop.
        if constexpr (kFullDiffuse && kBlend == SpanBlend::kNormal) {
            i = BlendNormalAvx2(out, src, count, alphaMask, targetAlpha);
        } else if constexpr (!kFullDiffuse) {
            i = kTintedKernels[static_cast<size_t>(kBlend)](out, src, count, 0, 0, diffuseAlpha,
                                                            alphaMask, targetAlpha);
        }
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i sourceMask = _mm_set1_epi32(static_cast<int>(alphaMask));
    const __m128i targetMask = _mm_set1_epi32(static_cast<int>(targetAlpha));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i diffuse = _mm_set1_epi16(static_cast<int16_t>(diffuseAlpha));
    // _mm_set_epi16 lists lanes from the highest, so words 3 and 7, the alpha words of the two
    // pixels, are all ones.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // round(x / 255) for 0 <= x <= 65025, exactly Div255.
    const __m128i factor257 = _mm_set1_epi16(257);
    // (x + 128) * 257 >> 16 is (y + (y >> 8)) >> 8 with y = x + 128.
    auto div255 = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, half), factor257); };
    // Two pixels in 16-bit lanes: the source with its final alpha, and that alpha in every lane.
    auto prepare = [&](__m128i v, __m128i* alpha) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
        *alpha = a;
        if constexpr (kFullDiffuse) {
            return v;  // the texel's alpha is the source alpha
        }
        // Example: texel alpha 200 with diffuse 128 gives div255(25600) = 100 as the source alpha.
        a = div255(_mm_mullo_epi16(a, diffuse));
        *alpha = a;
        // The colour words come from v, and only the alpha words take the scaled alpha.
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, v), _mm_and_si128(alphaLanes, a));
    };
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i colorBits = _mm_set1_epi32(0x00FFFFFF);
    const __m128i ones = _mm_set1_epi32(-1);
    for (; i + 4 <= count; i += 4) {
        __m128i s =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), sourceMask);
        if constexpr (kBlend != SpanBlend::kOff) {
            // Transparent sources leave the target as it is, and with normal blending opaque
            // sources replace it: both are what the formulas give.
            // (Subtracting the target from a transparent source gives black instead.)
            __m128i transparent = _mm_cmpeq_epi8(_mm_and_si128(s, opaque), zero);
            if (kBlend != SpanBlend::kSubtract &&
                (_mm_movemask_epi8(transparent) & 0x8888) == 0x8888) {
                continue;
            }
            // ORing in 0x00FFFFFF makes a lane all ones only if its alpha is 0xFF, so a movemask
            // of 0xFFFF means all four pixels are opaque; below full diffuse they would be
            // translucent, hence kFullDiffuse.
            if (kBlend == SpanBlend::kNormal && kFullDiffuse &&
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(s, colorBits), ones)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(s, targetMask));
                continue;
            }
        }
        __m128i aLo, aHi;
        // Lo holds pixels 0 and 1 and Hi holds pixels 2 and 3, each in 16-bit lanes.
        __m128i sLo = prepare(_mm_unpacklo_epi8(s, zero), &aLo);
        __m128i sHi = prepare(_mm_unpackhi_epi8(s, zero), &aHi);
        __m128i result;
        if constexpr (kBlend == SpanBlend::kOff) {
            result = _mm_packus_epi16(sLo, sHi);
        } else {
            __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)),
                                     targetMask);
            if constexpr (kBlend == SpanBlend::kNormal) {
                __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
                __m128i xLo = _mm_add_epi16(_mm_mullo_epi16(sLo, aLo),
                                            _mm_mullo_epi16(dLo, _mm_sub_epi16(full, aLo)));
                __m128i xHi = _mm_add_epi16(_mm_mullo_epi16(sHi, aHi),
                                            _mm_mullo_epi16(dHi, _mm_sub_epi16(full, aHi)));
                result = _mm_packus_epi16(div255(xLo), div255(xHi));
            } else {
                // Each channel, alpha included, becomes s * a / 255 and is packed back to bytes
                // before the saturating byte operations.
                __m128i add = _mm_packus_epi16(div255(_mm_mullo_epi16(sLo, aLo)),
                                               div255(_mm_mullo_epi16(sHi, aHi)));
                if constexpr (kBlend == SpanBlend::kAdd) {
                    result = _mm_adds_epu8(d, add);
                } else if constexpr (kBlend == SpanBlend::kSubtract) {
                    result = _mm_subs_epu8(add, d);
                } else {
                    result = _mm_subs_epu8(d, add);
                }
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(result, targetMask));
    }
#endif
    // The last pixels, or all of them without SSE2, with the same formulas one channel at a time.
    for (; i < count; ++i) {
        uint32_t color = src[i] | alphaMask;
        // Example: texel alpha 200 with diffuse 255 gives Div255(51000) = 200, and with diffuse
        // 128 gives Div255(25600) = 100.
        uint32_t sa = Div255((color >> 24) * diffuseAlpha);
        if constexpr (kBlend == SpanBlend::kOff) {
            // Reached only with a non-opaque target below full diffuse, because the other
            // unblended cases returned through CopySpan.
            out[i] = (color & 0xFFFFFFu) | sa << 24 | targetAlpha;
        } else {
            uint32_t dst = out[i] | targetAlpha;
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // The alpha channel, at shift 24, is blended like the colours, with the scaled
                // alpha as its source value.
                uint32_t s = shift == 24 ? sa : Channel(color, shift);
                uint32_t d = Channel(dst, shift);
                uint32_t r;
                if constexpr (kBlend == SpanBlend::kNormal) {
                    // Example: a source of 255 at alpha 128 over a target of 0 gives Div255(32640)
                    // = 128.
                    r = Div255(s * sa + d * (255 - sa));
                } else {
                    uint32_t add = Div255(s * sa);
                    if constexpr (kBlend == SpanBlend::kAdd) {
                        r = std::min<uint32_t>(d + add, 255);
                    } else if constexpr (kBlend == SpanBlend::kSubtract) {
                        r = add > d ? add - d : 0;
                    } else {
                        r = d > add ? d - add : 0;
                    }
                }
                result |= r << shift;
            }
            out[i] = result | targetAlpha;
        }
    }
}

// The colour of each pixel mixed toward the tint colour by factor: Operate's
// BLENDFACTORALPHA with the tint as its first argument.
void TintSpan(uint32_t* p, int count, uint32_t factor, uint32_t tint) {
    uint32_t f = factor;
    // The tint products are computed once per span. Each channel then becomes Div255(tint * f +
    // texel * (255 - f)): factor 0 keeps the texel, 255 gives the tint, and the alpha is kept.
    uint32_t tr = Channel(tint, 16) * f, tg = Channel(tint, 8) * f, tb = Channel(tint, 0) * f;
    for (int i = 0; i < count; ++i) {
        uint32_t t = p[i];
        p[i] = (t & 0xFF000000u) | Div255(tr + Channel(t, 16) * (255 - f)) << 16 |
               Div255(tg + Channel(t, 8) * (255 - f)) << 8 | Div255(tb + Channel(t, 0) * (255 - f));
    }
}

template <bool kFullDiffuse>
void BlendSpanWith(SpanBlend mode, uint32_t* out, const uint32_t* src, int count,
                   uint32_t diffuseAlpha, uint32_t alphaMask, bool opaqueTarget) {
    // Turns the run-time mode into a template argument; a value outside the five cases draws
    // nothing.
    switch (mode) {
        case SpanBlend::kOff:
            return BlendSpanKernel<SpanBlend::kOff, kFullDiffuse>(out, src, count, diffuseAlpha,
                                                                  alphaMask, opaqueTarget);
        case SpanBlend::kNormal:
            return BlendSpanKernel<SpanBlend::kNormal, kFullDiffuse>(out, src, count, diffuseAlpha,
                                                                     alphaMask, opaqueTarget);
        case SpanBlend::kAdd:
            return BlendSpanKernel<SpanBlend::kAdd, kFullDiffuse>(out, src, count, diffuseAlpha,
                                                                  alphaMask, opaqueTarget);
        case SpanBlend::kSubtract:
            return BlendSpanKernel<SpanBlend::kSubtract, kFullDiffuse>(
                out, src, count, diffuseAlpha, alphaMask, opaqueTarget);
        case SpanBlend::kRevSubtract:
            return BlendSpanKernel<SpanBlend::kRevSubtract, kFullDiffuse>(
                out, src, count, diffuseAlpha, alphaMask, opaqueTarget);
    }
}

}  // namespace

void BlendSpan(SpanBlend mode, uint32_t* out, const uint32_t* src, int count, uint32_t diffuseAlpha,
               uint32_t alphaMask, bool opaqueTarget) {
    // Only a diffuse alpha of exactly 255 takes the full-diffuse kernels; any other value, 0
    // included, scales every source alpha.
    if (diffuseAlpha == 255) {
        BlendSpanWith<true>(mode, out, src, count, diffuseAlpha, alphaMask, opaqueTarget);
    } else {
        BlendSpanWith<false>(mode, out, src, count, diffuseAlpha, alphaMask, opaqueTarget);
    }
}

void BlendTintedSpan(SpanBlend mode, uint32_t* out, const uint32_t* src, int count, uint32_t factor,
                     uint32_t tint, uint32_t diffuseAlpha, uint32_t alphaMask, bool opaqueTarget) {
    int i = 0;
#if defined(__x86_64__)
    if (HasAvx2()) {
        // Whole groups of eight are tinted and blended in one pass; i is where the kernel stopped.
        i = kTintedKernels[static_cast<size_t>(mode)](out, src, count, factor, tint, diffuseAlpha,
                                                      alphaMask, opaqueTarget ? 0xFF000000u : 0);
    }
#endif
    // The rest a piece at a time: tinted into a buffer, then blended.
    constexpr int kPiece = 64;
    // src is left unmodified, so each piece is copied, tinted in the copy and blended from it;
    // BlendSpan may use its own AVX2 or SSE2 loops on each piece.
    uint32_t tinted[kPiece];
    while (i < count) {
        int n = std::min(count - i, kPiece);
        std::memcpy(tinted, src + i, static_cast<size_t>(n) * sizeof(uint32_t));
        TintSpan(tinted, n, factor, tint);
        BlendSpan(mode, out + i, tinted, n, diffuseAlpha, alphaMask, opaqueTarget);
        i += n;
    }
}

namespace {

// How a texel becomes its combined colour: A4R4G4B4 through the four nibble tables, or, when
// its colour tables are constant (text takes its colour from the vertices), the constant
// colour with the alpha nibble's table; A8 through the texel table; 32-bit texels through
// the four byte tables.
enum class TexelSource { kNibbles, kAlphaNibble, kAlphaByte, kBytes };

#if defined(__x86_64__)
// Combines and blends the rows eight pixels at a time; the last pixels of a row go through
// the same steps with masked loads and stores.
template <SpanBlend kBlend, TexelSource kSource>
__attribute__((target("avx2"))) void BlendTabulatedAvx2(const TabulatedRows& rows,
                                                        const ChannelTables& t,
                                                        uint32_t targetAlpha) {
    const __m256i targetMask = _mm256_set1_epi32(static_cast<int>(targetAlpha));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // t.nibbles is read as four 16-byte tables (blue, green, red, alpha) with aligned loads, so it
    // must be 16-byte aligned; each table is copied into both halves because the byte shuffle
    // looks up within each 128-bit half.
    const auto* tables = reinterpret_cast<const __m128i*>(t.nibbles);
    const __m256i blue = _mm256_broadcastsi128_si256(_mm_load_si128(tables));
    const __m256i green = _mm256_broadcastsi128_si256(_mm_load_si128(tables + 1));
    const __m256i red = _mm256_broadcastsi128_si256(_mm_load_si128(tables + 2));
    const __m256i alpha = _mm256_broadcastsi128_si256(_mm_load_si128(tables + 3));
    // The colour bits of alphaOnly[0] are the constant colour that the alpha-nibble source pairs
    // with each looked-up alpha.
    const __m256i color = _mm256_set1_epi32(static_cast<int>(t.alphaOnly[0] & 0xFFFFFFu));
    const __m256i nibble = _mm256_set1_epi32(0xF);
    const __m256i byte0 = _mm256_set1_epi32(0xFF);
    // Bytes per texel: 1 for A8, 2 for both A4R4G4B4 sources, and 4 otherwise.
    constexpr int kBytes =
        kSource == TexelSource::kAlphaByte ? 1 : (kSource == TexelSource::kBytes ? 4 : 2);
    const __m256i opaqueTexels = _mm256_set1_epi32(static_cast<int>(t.opaqueTexels));
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    // Texels of alpha 0 leave the target as it is when their result is transparent and the
    // blend keeps the target for transparent sources (the shortcut below): glyphs are
    // mostly such texels.
    const __m256i alphaBits =
        kBytes == 4   ? _mm256_set1_epi32(static_cast<int>(0xFF000000u | t.opaqueTexels))
        : kBytes == 2 ? _mm256_set1_epi16(static_cast<int16_t>(0xF000))
                      : _mm256_set1_epi8(static_cast<char>(0xFF));
    // Skipping texels by their raw alpha bits is only right when no texels are forced opaque, the
    // alpha table maps 0 to 0 so those texels combine to alpha 0, and the blend keeps the target
    // for them.
    const bool transparentKeeps = kBlend != SpanBlend::kOff && kBlend != SpanBlend::kSubtract &&
                                  t.opaqueTexels == 0 &&
                                  (kBytes == 2 ? t.nibbles[3][0] : t.bytes[3][0]) == 0;
    const int count = rows.count;
    // Zeroed once and rewritten with the same number of bytes for each row, so the lanes past a
    // short row read zero texels.
    alignas(32) uint8_t shortRow[32] = {};
    for (int r = 0; r < rows.rowCount; ++r) {
        uint32_t* out = reinterpret_cast<uint32_t*>(rows.out + r * rows.outPitch);
        // Output row r is written from texel row rows.rows[r].
        const uint8_t* texels = rows.texels + rows.rows[r] * rows.texelPitch;
        for (int i = 0; i < count; i += 8) {
            // The row's last pixels: its last eight again, of which only the ones not done
            // yet are stored; a row shorter than eight is copied out to read.
            __m256i mask = _mm256_set1_epi32(-1);
            const uint8_t* p = texels + static_cast<ptrdiff_t>(i) * kBytes;
            if (int left = count - i; left < 8) {
                if (count >= 8) {
                    // Example: count 13 at i = 8 leaves 5, so the pass restarts at pixel 5 and the
                    // mask selects lanes 3 to 7, pixels 8 to 12, and pixels 5 to 7 are not blended
                    // twice; i += 8 then reaches count.
                    i = count - 8;
                    p = texels + static_cast<ptrdiff_t>(i) * kBytes;
                    mask = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(7 - left));
                } else {
                    // The copy keeps the texel loads inside the row; the mask selects the first
                    // left lanes, and the target is read with a masked load below.
                    std::memcpy(shortRow, p, static_cast<size_t>(left) * kBytes);
                    p = shortRow;
                    mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
                }
            }
            __m256i wide;  // the eight texels as they are stored
            if constexpr (kBytes == 4) {
                wide = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            } else if constexpr (kBytes == 2) {
                wide = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            } else {
                wide = _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
            }
            // When every alpha bit of the eight texels is zero, the target is kept with no table
            // lookup at all.
            if (transparentKeeps && _mm256_testz_si256(wide, alphaBits)) {
                continue;
            }
            __m128i raw = _mm256_castsi256_si128(wide);
            __m256i s;
            if constexpr (kSource == TexelSource::kNibbles) {
                // Texel nibble k moved to byte k of its lane, then looked up in channel k's
                // table.
                __m256i v = _mm256_cvtepu16_epi32(raw);
                // Example: texel 0xF84C spreads to the bytes 0C, 04, 08 and 0F, so blue reads
                // entry 0xC, green entry 4, red entry 8 and alpha entry 0xF.
                __m256i spread = _mm256_or_si256(
                    _mm256_or_si256(
                        _mm256_and_si256(v, nibble),
                        _mm256_and_si256(_mm256_slli_epi32(v, 4), _mm256_slli_epi32(nibble, 8))),
                    _mm256_or_si256(
                        _mm256_and_si256(_mm256_slli_epi32(v, 8), _mm256_slli_epi32(nibble, 16)),
                        _mm256_and_si256(_mm256_slli_epi32(v, 12), _mm256_slli_epi32(nibble, 24))));
                // Each shuffle looks up all four bytes, and the masks keep only the byte for that
                // table's channel.
                s = _mm256_or_si256(
                    _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(blue, spread), byte0),
                                    _mm256_and_si256(_mm256_shuffle_epi8(green, spread),
                                                     _mm256_slli_epi32(byte0, 8))),
                    _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(red, spread),
                                                     _mm256_slli_epi32(byte0, 16)),
                                    _mm256_and_si256(_mm256_shuffle_epi8(alpha, spread),
                                                     _mm256_slli_epi32(byte0, 24))));
            } else if constexpr (kSource == TexelSource::kAlphaNibble) {
                // The shift puts the alpha nibble in byte 0; the zero bytes look up entry 0 too,
                // but shifting by 24 keeps only byte 0's result, as the alpha.
                __m256i a =
                    _mm256_shuffle_epi8(alpha, _mm256_srli_epi32(_mm256_cvtepu16_epi32(raw), 12));
                s = _mm256_or_si256(color, _mm256_slli_epi32(a, 24));
            } else if constexpr (kSource == TexelSource::kAlphaByte) {
                __m256i index = _mm256_cvtepu8_epi32(raw);
                // alphaOnly holds one whole combined pixel per A8 value, gathered with a 4-byte
                // scale.
                s = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.alphaOnly), index, 4);
            } else {
                __m256i v = _mm256_or_si256(wide, opaqueTexels);
                // t.shifted[c] holds channel c's results already moved into that channel's byte,
                // so the four gathers are simply ORed.
                auto lookUp = [&t](int c, __m256i index) __attribute__((target("avx2"))) {
                    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.shifted[c]), index,
                                                  4);
                };
                s = _mm256_or_si256(
                    _mm256_or_si256(lookUp(0, _mm256_and_si256(v, byteMask)),
                                    lookUp(1, _mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask))),
                    _mm256_or_si256(lookUp(2, _mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask)),
                                    lookUp(3, _mm256_srli_epi32(v, 24))));
            }
            // The same shortcuts again on the combined pixels, which also catch transparency or
            // opacity that comes from the tables.
            Shortcut shortcut = ShortcutAvx2<kBlend>(s);
            if (shortcut == Shortcut::kKeep) {
                continue;
            }
            auto* target = reinterpret_cast<int*>(out + i);
            __m256i result = s;
            if (shortcut == Shortcut::kNone) {
                // A row of eight or more reads eight target pixels in bounds even on its
                // stepped-back last pass; a shorter row reads only its masked lanes.
                __m256i d = _mm256_or_si256(
                    count >= 8 ? _mm256_loadu_si256(reinterpret_cast<__m256i*>(target))
                               : _mm256_maskload_epi32(target, mask),
                    targetMask);
                result = BlendEightAvx2<kBlend>(s, d);
            }
            // Only the lanes new to this pass are written; on every full pass the mask is all
            // ones.
            _mm256_maskstore_epi32(target, mask, _mm256_or_si256(result, targetMask));
        }
    }
}

// Indexed by the SpanBlend value, like kTintedKernels.
template <TexelSource kSource>
constexpr std::array<TabulatedKernel, 5> kTabulatedKernels = {
    BlendTabulatedAvx2<SpanBlend::kOff, kSource>, BlendTabulatedAvx2<SpanBlend::kNormal, kSource>,
    BlendTabulatedAvx2<SpanBlend::kAdd, kSource>, BlendTabulatedAvx2<SpanBlend::kSubtract, kSource>,
    BlendTabulatedAvx2<SpanBlend::kRevSubtract, kSource>};
#endif

}  // namespace

// Returns null when the build is not x86-64 or the processor lacks AVX2, so the caller must check
// for null.
TabulatedKernel TabulatedKernelFor([[maybe_unused]] const ChannelTables& t,
                                   [[maybe_unused]] D3DFORMAT format,
                                   [[maybe_unused]] SpanBlend mode) {
#if defined(__x86_64__)
    if (!HasAvx2()) {
        return nullptr;
    }
    size_t m = static_cast<size_t>(mode);
    switch (format) {
        case D3DFMT_A4R4G4B4:
            // The constant-colour kernel reads only the alpha nibble and takes the colour from
            // alphaOnly[0].
            return t.constantColor ? kTabulatedKernels<TexelSource::kAlphaNibble>[m]
                                   : kTabulatedKernels<TexelSource::kNibbles>[m];
        case D3DFMT_A8:
            return kTabulatedKernels<TexelSource::kAlphaByte>[m];
        // Every other format is read as 32-bit texels through the byte tables.
        default:
            return kTabulatedKernels<TexelSource::kBytes>[m];
    }
#else
    return nullptr;
#endif
}

// Converts count texels of one row through the tables into out, with no blending.
void CombineRow(const ChannelTables& t, D3DFORMAT format, const uint8_t* texels, int count,
                uint32_t* out) {
    switch (format) {
        case D3DFMT_A4R4G4B4: {
            const auto* src = reinterpret_cast<const uint16_t*>(texels);
            for (int i = 0; i < count; ++i) {
                // The low byte (green and blue nibbles) and the high byte (alpha and red nibbles)
                // each index a 256-entry table of combined pixels, and the two results are ORed.
                out[i] = t.low[src[i] & 0xFF] | t.high[src[i] >> 8];
            }
            break;
        }
        case D3DFMT_A8:
            for (int i = 0; i < count; ++i) {
                // alphaOnly maps each A8 value straight to a combined pixel.
                out[i] = t.alphaOnly[texels[i]];
            }
            break;
        default: {
            // X8R8G8B8 texels take alpha 0xFF before lookup, whatever their unused byte holds.
            uint32_t opaque = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
            const auto* src = reinterpret_cast<const uint32_t*>(texels);
            for (int i = 0; i < count; ++i) {
                uint32_t v = src[i] | opaque;
                // Each byte indexes its own channel's table, and the four results go back at their
                // shifts.
                out[i] = uint32_t{t.bytes[0][v & 0xFF]} |
                         uint32_t{t.bytes[1][(v >> 8) & 0xFF]} << 8 |
                         uint32_t{t.bytes[2][(v >> 16) & 0xFF]} << 16 |
                         uint32_t{t.bytes[3][v >> 24]} << 24;
            }
            break;
        }
    }
}
}  // namespace d3d9
