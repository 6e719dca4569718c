// The software device's drawing against references doing the same work in the same run:
// pixman's OVER and bilinear affine composites, and memcpy of a frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/CD3D9.h"
#include "engine/CDD9Texture.h"
#include "platform/d3d9/IDirect3D9.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

// A picture with every alpha from opaque to transparent and colour in every channel.
std::vector<uint32_t> Picture(int w, int h, bool opaque) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t a = opaque ? 255u : static_cast<uint32_t>((x * 7 + y * 3) & 0xFF);
            p[static_cast<size_t>(y) * w + x] = a << 24 | static_cast<uint32_t>(x & 0xFF) << 16 |
                                                static_cast<uint32_t>(y & 0xFF) << 8 | 0x40u;
        }
    }
    return p;
}

// The device of the game: 1280 x 720 in a window on a virtual adapter.
class Device {
public:
    Device() {
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        m_d3d.SetMode(kW, kH, D3DFMT_X8R8G8B8);
        m_d3d.m_managedPool = true;
        m_d3d.EnumerateAdapters();
        m_d3d.CreateDevice(0, true, 0);
    }
    ~Device() { SetD3D9TestAdapters({}); }
    CD3D9& d3d() { return m_d3d; }

    std::unique_ptr<CDD9Texture> Texture(int w, int h, bool opaque,
                                         D3DFORMAT format = D3DFMT_UNKNOWN) {
        auto texture = std::make_unique<CDD9Texture>();
        texture->Create(&m_d3d, w, h, false, false, format);
        std::vector<uint32_t> pixels = Picture(w, h, opaque);
        for (const auto& tile : texture->m_tiles) {
            UploadImageRect(&m_d3d, tile.color, tile.alpha, {w, h, pixels.data(), tile.placement});
        }
        return texture;
    }

private:
    CD3D9 m_d3d;
};

struct PixmanFrame {
    std::vector<uint32_t> source, target;
    pixman_image_t* src;
    pixman_image_t* dst;
    PixmanFrame(bool opaque)
        : source(Picture(kW, kH, opaque)), target(static_cast<size_t>(kW) * kH, 0xFF808080u) {
        // pixman works on premultiplied colour.
        for (uint32_t& p : source) {
            uint32_t a = p >> 24, out = a << 24;
            for (int s = 0; s < 24; s += 8) {
                out |= (((p >> s) & 0xFF) * a / 255) << s;
            }
            p = out;
        }
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, source.data(), kW * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    }
    ~PixmanFrame() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
};

// One full-screen texture drawn over and over, blended or opaque; a tint level above 0 mixes
// its colour toward a tint colour, as the message window is drawn, and an alpha below 255
// fades it.
void DrawFullScreen(benchmark::State& state, bool opaque, int tint = 0, int alpha = 255) {
    Device device;
    auto texture = device.Texture(kW, kH, opaque);
    texture->SetTint(tint);
    texture->SetTintColor(40, 60, 160);
    texture->m_alpha = alpha;
    device.d3d().BeginScene();
    RECT full = {0, 0, kW, kH};
    for (auto _ : state) {
        texture->Draw(&full, nullptr, !opaque);
    }
    device.d3d().EndScene();
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_DrawAlphaBlended(benchmark::State& state) {
    DrawFullScreen(state, false);
}
BENCHMARK(BM_DrawAlphaBlended)->Unit(benchmark::kMicrosecond);

// The same draw tinted: compare with BM_DrawAlphaBlended of the same run.
void BM_DrawTintedBlended(benchmark::State& state) {
    DrawFullScreen(state, false, 96);
}
BENCHMARK(BM_DrawTintedBlended)->Unit(benchmark::kMicrosecond);

// Both at the message window's alpha (opacity 85%): argument 0 untinted, 96 tinted.
void BM_DrawWindowBlended(benchmark::State& state) {
    DrawFullScreen(state, false, static_cast<int>(state.range(0)), 217);
}
BENCHMARK(BM_DrawWindowBlended)->Arg(0)->Arg(96)->Unit(benchmark::kMicrosecond);

void BM_PixmanOver(benchmark::State& state) {
    PixmanFrame frame(false);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, frame.src, nullptr, frame.dst, 0, 0, 0, 0, 0, 0,
                                 kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);

void BM_DrawOpaque(benchmark::State& state) {
    DrawFullScreen(state, true);
}
BENCHMARK(BM_DrawOpaque)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint32_t> a(static_cast<size_t>(kW) * kH, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

constexpr int kAngle = 20;  // in 1/256 of a turn

void BM_DrawRotatedBilinear(benchmark::State& state) {
    Device device;
    auto texture = device.Texture(kW, kH, false);
    texture->m_angle = kAngle;
    texture->m_pivotX = kW / 2;
    texture->m_pivotY = kH / 2;
    device.d3d().BeginScene();
    RECT full = {0, 0, kW, kH};
    for (auto _ : state) {
        texture->Draw(&full, nullptr, true);
    }
    device.d3d().EndScene();
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_DrawRotatedBilinear)->Unit(benchmark::kMicrosecond);

void BM_PixmanRotatedBilinear(benchmark::State& state) {
    PixmanFrame frame(false);
    // Destination to source: rotate about the centre by the same angle.
    double theta = kAngle * 6.283184 / 256.0;
    double c = std::cos(theta), s = std::sin(theta);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-kW / 2.0),
                               pixman_double_to_fixed(-kH / 2.0));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(s));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kW / 2.0),
                               pixman_double_to_fixed(kH / 2.0));
    pixman_image_set_transform(frame.src, &t);
    pixman_image_set_filter(frame.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, frame.src, nullptr, frame.dst, 0, 0, 0, 0, 0, 0,
                                 kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanRotatedBilinear)->Unit(benchmark::kMicrosecond);

// Pictures shaped like the game's: a standing character (an opaque body with a soft edge,
// transparent around it), the message window (translucent), a button (opaque, soft corners).
std::vector<uint32_t> Shape(int w, int h, int kind) {
    std::vector<uint32_t> p = Picture(w, h, true);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double a = 255.0;
            if (kind == 0) {
                double dx = (x - w / 2.0) / (w * 0.35), dy = (y - h * 0.55) / (h * 0.5);
                double r = std::sqrt(dx * dx + dy * dy);
                a = std::clamp((1.0 - r) * 40.0, 0.0, 1.0) * 255.0;
            } else if (kind == 1) {
                a = 180.0;
            } else {
                double cx = std::clamp<double>(x, 8, w - 8), cy = std::clamp<double>(y, 8, h - 8);
                double r = std::hypot(x - cx, y - cy);
                a = std::clamp(8.0 - r, 0.0, 1.0) * 255.0;
            }
            uint32_t& px = p[static_cast<size_t>(y) * w + x];
            px = (px & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
        }
    }
    return p;
}

std::unique_ptr<CDD9Texture> ShapeTexture(Device& device, int w, int h, int kind) {
    auto texture = std::make_unique<CDD9Texture>();
    texture->Create(&device.d3d(), w, h, false, false, D3DFMT_UNKNOWN);
    std::vector<uint32_t> pixels = Shape(w, h, kind);
    for (const auto& tile : texture->m_tiles) {
        UploadImageRect(&device.d3d(), tile.color, tile.alpha,
                        {w, h, pixels.data(), tile.placement});
    }
    return texture;
}

// A typical frame: full-screen background, three standing characters, the message window,
// 60 glyphs (tinted A4R4G4B4 textures, as the glyph cache makes them) and ten buttons.
void BM_TypicalFrame(benchmark::State& state) {
    Device device;
    auto background = device.Texture(kW, kH, true);
    std::unique_ptr<CDD9Texture> characters[3];
    for (auto& c : characters) {
        c = ShapeTexture(device, 600, 700, 0);
    }
    auto window = ShapeTexture(device, kW, 220, 1);
    auto glyph = device.Texture(28, 28, false, D3DFMT_A4R4G4B4);
    auto button = ShapeTexture(device, 200, 48, 2);
    glyph->SetTint(255);
    glyph->SetTintColor(255, 255, 255);
    CD3D9& d3d = device.d3d();
    for (auto _ : state) {
        d3d.BeginScene();
        background->Draw(nullptr, nullptr, false);
        for (int i = 0; i < 3; ++i) {
            RECT r = {20 + i * 420, 20, 620 + i * 420, 720};
            characters[i]->Draw(&r, nullptr, true);
        }
        RECT w = {0, 500, kW, 720};
        window->Draw(&w, nullptr, true);
        for (int i = 0; i < 60; ++i) {
            RECT g = {100 + (i % 30) * 32, 540 + (i / 30) * 40, 128 + (i % 30) * 32,
                      568 + (i / 30) * 40};
            glyph->Draw(&g, nullptr, true);
        }
        for (int i = 0; i < 10; ++i) {
            RECT b = {40 + (i % 5) * 240, 40 + (i / 5) * 60, 240 + (i % 5) * 240,
                      88 + (i / 5) * 60};
            button->DrawBlend(&b, nullptr, 1, 0);
        }
        d3d.EndScene();
    }
}
BENCHMARK(BM_TypicalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
