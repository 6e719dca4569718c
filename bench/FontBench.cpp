// The glyph renderer's hit path: a line of 200 characters whose glyphs are all cached, drawn
// through the software device, plain and outlined; the outlined draw done as separate copies
// for comparison; the same with the D3DX renderer; and the cache lookups alone. Every iteration
// is a whole frame, begun, drawn and presented as the game draws its frames.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/CD3D9.h"
#include "engine/CDD9Font2.h"
#include "engine/Cp932Literal.h"
#include "platform/d3d9/IDirect3D9.h"

namespace {

// 200 characters: 40 distinct kana and kanji, five times over.
std::u16string Line() {
    const std::u16string chars =
        u"あいうえおかきくけこさしすせそ日本語文字列漢字表示速度計測アイウエオカキクケコ";
    std::u16string line;
    while (line.size() < 200) line += chars;
    return line.substr(0, 200);
}

// A 1280 x 720 device on a virtual adapter and a 28-pixel font of each renderer on it.
struct Setup {
    Setup() {
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        d3d.SetMode(1280, 720, D3DFMT_X8R8G8B8);
        d3d.m_managedPool = true;
        ok = d3d.EnumerateAdapters() > 0 && d3d.CreateDevice(0, true, 0) &&
             font.Create(&d3d, "ＭＳ ゴシック"_sj, 28, true) &&
             d3dx.Create(&d3d, "ＭＳ ゴシック"_sj, 28, true);
    }
    ~Setup() { SetD3D9TestAdapters({}); }
    CD3D9 d3d;
    CDD9Font2 font;
    CDD9Font d3dx;
    bool ok = false;
};

// One frame: the band of the text cleared, the text drawn, the frame presented. The clear's
// colour changes every frame, so that the device never leaves a frame out as a repeat of the
// last; presenting ends the frame's list of calls, which would otherwise grow with every
// iteration and slow the later ones down.
template <class Draw>
int DrawFrame(CD3D9& d3d, uint32_t frame, Draw draw) {
    d3d.BeginScene();
    const RECT band{0, 0, 1280, 150};
    d3d.m_device->Clear(1, &band, D3DCLEAR_TARGET, 0xFF000000u | (frame & 1), 0.0f, 0);
    const int total = draw();
    d3d.EndScene();
    d3d.Present();
    return total;
}

// Arguments: the renderer (0 glyph cache, 1 D3DX) and the outline level (0 none, 1 the game's
// plain text: 4 copies per character, 3 its edged text: 12 copies).
void BM_DrawCachedGlyphs(benchmark::State& state) {
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no device or font");
        return;
    }
    CDD9Font& font = state.range(0) ? setup.d3dx : static_cast<CDD9Font&>(setup.font);
    font.SetOutline(state.range(1) > 0, static_cast<int>(state.range(1)));
    font.SetOutlineColor(0x400000);  // dark blue, as GDI colours go
    const std::u16string line = Line();
    // Five rows of 40 characters, so that every glyph lands on the screen.
    auto drawAll = [&] {
        int total = 0;
        for (int row = 0; row < 5; ++row) {
            total += font.DrawTextW(line.c_str() + row * 40, 40, 0, row * 30);
        }
        return total;
    };
    uint32_t frame = 0;
    DrawFrame(setup.d3d, frame++, drawAll);  // fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(DrawFrame(setup.d3d, frame++, drawAll));
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_DrawCachedGlyphs)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

// The reference for the outlined draws above: the same characters drawn the plain way, the
// glyph texture once in the outline colour at each outline offset and once more in the text
// colour. Argument: the outline level.
void BM_DrawGlyphsAsOutlineCopies(benchmark::State& state) {
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no device or font");
        return;
    }
    CDD9Font2& font = setup.font;
    const int copies = OutlineOffsetCount(static_cast<int>(state.range(0)));
    const std::u16string line = Line();
    auto drawAll = [&] {
        int total = 0;
        for (int row = 0; row < 5; ++row) {
            int x = 0;
            for (char16_t c : line.substr(static_cast<size_t>(row) * 40, 40)) {
                const CDD9Font2::_GLYPH* glyph = font.GetGlyph(c);
                CDD9Texture& texture = *glyph->texture;
                const RECT source{0, 0, glyph->cellWidth, 28};
                texture.SetTint(255);
                texture.SetTintColor(0, 0, 64);
                for (int k = 0; k < copies; ++k) {
                    const RECT moved{x + kOutlineOffsets[k].dx, row * 30 + kOutlineOffsets[k].dy,
                                     x + kOutlineOffsets[k].dx + glyph->cellWidth,
                                     row * 30 + kOutlineOffsets[k].dy + 28};
                    texture.Draw(&moved, &source, true);
                }
                texture.SetTintColor(255, 255, 255);
                const RECT dest{x, row * 30, x + glyph->cellWidth, row * 30 + 28};
                texture.Draw(&dest, &source, true);
                x += glyph->advance;
            }
            total += x;
        }
        return total;
    };
    uint32_t frame = 0;
    DrawFrame(setup.d3d, frame++, drawAll);
    for (auto _ : state) benchmark::DoNotOptimize(DrawFrame(setup.d3d, frame++, drawAll));
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_DrawGlyphsAsOutlineCopies)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_LookUpCachedGlyphs(benchmark::State& state) {
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no device or font");
        return;
    }
    CDD9Font2& font = setup.font;
    const std::u16string line = Line();
    for (char16_t c : line) font.GetGlyph(c);
    for (auto _ : state) {
        for (char16_t c : line) benchmark::DoNotOptimize(font.GetGlyph(c));
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LookUpCachedGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
