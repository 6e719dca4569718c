// Drawing of tiled textures, compared with golden images (see D3D9TestDevice.h for how to
// regenerate them) and with pixel rules that follow from the drawing's geometry.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Window.h"
#include "support/D3D9TestDevice.h"

using namespace graphics_test;

namespace {

// The game screen is 256 x 144 and the test picture 64 x 48; At() defaults to the picture's size,
// so a RECT from it draws 1:1.
constexpr int kW = 256;
constexpr int kH = 144;
constexpr int kPicW = 64;
constexpr int kPicH = 48;

// m_device is declared first, so it is built before m_picture and destroyed after it, and the
// texture never outlives its device.
class TextureDrawTest : public ::testing::Test {
protected:
    TestDevice m_device{kW, kH, MakeD3D9Adapter(1280, 720)};
    std::unique_ptr<CDD9Texture> m_picture =
        m_device.Texture(MakePicture(kPicW, kPicH), kPicW, kPicH);
};

// Builds a RECT from a corner and a size, e.g. At(4, 60) = {4, 60, 68, 108}.
RECT At(int x, int y, int w = kPicW, int h = kPicH) {
    return {x, y, x + w, y + h};
}

}  // namespace

// Four blend modes sit side by side: At(4 + mode * 63, 4) puts them at x = 4, 67, 130 and 193, and
// each is 64 wide, so neighbours overlap by one column. Below them the picture is drawn at 1:1,
// stretched to 128 x 72, and squeezed to 40 x 70 at half alpha.
TEST_F(TextureDrawTest, BlendModesGolden) {
    Frame frame = m_device.Render([&] {
        for (int mode = 0; mode < 4; ++mode) {
            RECT d = At(4 + mode * 63, 4);
            EXPECT_TRUE(m_picture->DrawBlend(&d, nullptr, 1, mode));
        }
        RECT opaque = At(4, 60);
        EXPECT_TRUE(m_picture->Draw(&opaque, nullptr, false));
        RECT doubled = At(80, 60, kPicW * 2, kPicH * 3 / 2);
        EXPECT_TRUE(m_picture->Draw(&doubled, nullptr, true));
        // m_alpha stays set on the fixture's texture; only the last draw in this test comes after
        // it.
        m_picture->m_alpha = 128;
        RECT half = At(200, 60, 40, 70);
        EXPECT_TRUE(m_picture->Draw(&half, nullptr, true));
    });
    // Compares the frame with the stored golden image of this name.
    ExpectGolden("blend_modes", frame);
}

// Tint levels 0, 128 and 255 go in columns at x = 4, 84 and 164, with a white tint in the top row
// and a red tint in the row at y = 70. Both the level and the colour are set before each Draw.
TEST_F(TextureDrawTest, TintGolden) {
    Frame frame = m_device.Render([&] {
        const int levels[] = {0, 128, 255};
        for (int i = 0; i < 3; ++i) {
            m_picture->SetTint(levels[i]);
            m_picture->SetTintColor(255, 255, 255);
            RECT white = At(4 + i * 80, 4);
            m_picture->Draw(&white, nullptr, true);
            m_picture->SetTintColor(255, 0, 0);
            RECT red = At(4 + i * 80, 70);
            m_picture->Draw(&red, nullptr, true);
        }
    });
    ExpectGolden("tint", frame);
}

// Drawn over opaque black, each pixel at full white tint should be white times its alpha, and at
// zero tint the picture's own colour times alpha, rounded to nearest.
TEST_F(TextureDrawTest, FullTintKeepsShapeAndZeroTintKeepsPicture) {
    std::vector<uint32_t> picture = MakePicture(kPicW, kPicH);
    // Each draw clears the target itself and reads it before EndScene, so the two frames share
    // nothing.
    auto draw = [&](int level) {
        m_picture->SetTint(level);
        m_picture->SetTintColor(255, 255, 255);
        EXPECT_TRUE(m_device.d3d().BeginScene());
        m_device.device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
        RECT d = At(0, 0);
        m_picture->Draw(&d, nullptr, true);
        Frame f = m_device.ReadTarget();
        m_device.d3d().EndScene();
        return f;
    };
    Frame white = draw(255);
    Frame plain = draw(0);
    for (int y = 0; y < kPicH; ++y) {
        for (int x = 0; x < kPicW; ++x) {
            uint32_t p = picture[static_cast<size_t>(y) * kPicW + x];
            uint32_t a = p >> 24;
            // Over black: white times alpha, and the picture's colour times alpha.
            uint32_t grey = (255 * a + 127) / 255;
            ASSERT_EQ(white.At(x, y) & 0xFFFFFF, grey << 16 | grey << 8 | grey) << x << "," << y;
            uint32_t expected = 0;
            // s steps through the blue, green and red bytes, and each channel c becomes (c * a +
            // 127) / 255; e.g. c = 200 and a = 128 give 25727 / 255 = 100.
            for (int s = 0; s < 24; s += 8) {
                expected |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
            }
            ASSERT_EQ(plain.At(x, y) & 0xFFFFFF, expected) << x << "," << y;
        }
    }
}

// A source rectangle with left greater than right draws columns backwards, and one with top
// greater than bottom draws rows backwards. Both are 100 x 50 drawn into 100 x 50, so each pixel
// maps 1:1: target (10 + x, 20 + y) shows picture (99 - x, y), and target (120 + x, 20 + y) shows
// picture (x, 49 - y).
TEST_F(TextureDrawTest, MirroredSourceDrawsColumnsBackwards) {
    const int w = 128, h = 64;
    std::vector<uint32_t> picture = MakePicture(w, h);
    auto texture = m_device.Texture(picture, w, h);
    ASSERT_TRUE(m_device.d3d().BeginScene());
    RECT d = {10, 20, 110, 70};
    RECT mirrored = {100, 0, 0, 50};
    ASSERT_TRUE(texture->Draw(&d, &mirrored, false));
    RECT flipped = {0, 50, 100, 0};
    RECT d2 = {120, 20, 220, 70};
    ASSERT_TRUE(texture->Draw(&d2, &flipped, false));
    Frame f = m_device.ReadTarget();
    m_device.d3d().EndScene();
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(f.At(10 + x, 20 + y) & 0xFFFFFF,
                      picture[static_cast<size_t>(y) * w + (99 - x)] & 0xFFFFFF)
                << x << "," << y;
            ASSERT_EQ(f.At(120 + x, 20 + y) & 0xFFFFFF,
                      picture[static_cast<size_t>(49 - y) * w + x] & 0xFFFFFF)
                << x << "," << y;
        }
    }
}

// Angles run 256 to a full turn, as the full-turn test shows. So 64 is a quarter turn about the
// picture's centre (32, 24), and 20 is 20/256 of a turn about the top-left corner of a picture
// stretched to 90 x 60.
TEST_F(TextureDrawTest, RotationGolden) {
    Frame frame = m_device.Render([&] {
        m_picture->m_angle = 64;
        m_picture->m_pivotX = kPicW / 2;
        m_picture->m_pivotY = kPicH / 2;
        RECT d = At(40, 40);
        EXPECT_TRUE(m_picture->Draw(&d, nullptr, true));
        m_picture->m_angle = 20;
        m_picture->m_pivotX = 0;
        m_picture->m_pivotY = 0;
        RECT big = At(150, 20, 90, 60);
        EXPECT_TRUE(m_picture->Draw(&big, nullptr, true));
    });
    ExpectGolden("rotation", frame);
}

// Angle 256 must give exactly the same frame as angle 0.
TEST_F(TextureDrawTest, FullTurnDrawsLikeNoTurn) {
    auto render = [&](int angle) {
        return m_device.Render([&] {
            m_picture->m_angle = angle;
            RECT d = At(30, 30, 90, 70);
            m_picture->Draw(&d, nullptr, true);
        });
    };
    EXPECT_EQ(render(256), render(0));
}

TEST_F(TextureDrawTest, QuarterTurnMovesRightEdgeToTop) {
    // A quarter turn counter-clockwise about the centre: the picture's right column ends up
    // as the top row.
    std::vector<uint32_t> picture(16 * 16, 0xFF000000u);
    for (int y = 0; y < 16; ++y) {
        picture[static_cast<size_t>(y) * 16 + 15] = 0xFFFF0000u;
    }
    auto texture = m_device.Texture(picture, 16, 16);
    texture->m_angle = 64;
    texture->m_pivotX = 8;
    texture->m_pivotY = 8;
    // Point filtering keeps red and black from mixing, so the picture drawn at its own 16 x 16
    // size about the pivot (8, 8) gives row 50 exactly red and row 51 exactly black in every
    // column.
    texture->m_filter = D3DTEXF_POINT;
    ASSERT_TRUE(m_device.d3d().BeginScene());
    RECT d = {100, 50, 116, 66};
    ASSERT_TRUE(texture->Draw(&d, nullptr, false));
    Frame f = m_device.ReadTarget();
    m_device.d3d().EndScene();
    for (int x = 100; x < 116; ++x) {
        EXPECT_EQ(f.At(x, 50) & 0xFFFFFF, 0xFF0000u) << x;
        EXPECT_EQ(f.At(x, 51) & 0xFFFFFF, 0u) << x;
    }
}

// A clip rectangle in target coordinates that misses the drawn area {10, 10, 74, 58} leaves the
// frame identical to an empty render, while Draw still returns true. The golden frame then clips a
// 1:1 draw and a draw stretched to 128 x 96.
TEST_F(TextureDrawTest, ClipGolden) {
    // Render with an empty function gives the cleared background.
    Frame background = m_device.Render([] {});
    Frame outside = m_device.Render([&] {
        m_picture->m_clip = true;
        m_picture->m_clipRect = {200, 100, 250, 140};
        RECT d = At(10, 10);
        EXPECT_TRUE(m_picture->Draw(&d, nullptr, true));
    });
    EXPECT_EQ(outside, background);
    Frame frame = m_device.Render([&] {
        m_picture->m_clip = true;
        m_picture->m_clipRect = {20, 20, 60, 40};
        RECT d = At(10, 10);
        m_picture->Draw(&d, nullptr, true);
        m_picture->m_clipRect = {120, 30, 200, 140};
        RECT scaled = At(100, 10, 128, 96);
        m_picture->Draw(&scaled, nullptr, true);
    });
    ExpectGolden("clip", frame);
}

// Each quad is four x, y corner pairs, listed by their coordinates as top-left, top-right,
// bottom-left and bottom-right. The trapezoid has sloping top and bottom edges; the second quad is
// a plain 40 x 30 rectangle drawn over it with mode 1.
TEST_F(TextureDrawTest, QuadGolden) {
    Frame frame = m_device.Render([&] {
        const int trapezoid[8] = {40, 10, 200, 30, 20, 130, 230, 110};
        EXPECT_TRUE(m_picture->DrawQuad(trapezoid, nullptr, 1, 0));
        const int small[8] = {10, 10, 50, 10, 10, 40, 50, 40};
        EXPECT_TRUE(m_picture->DrawQuad(small, nullptr, 1, 1));
    });
    ExpectGolden("quad", frame);
    // Null corners are refused.
    EXPECT_FALSE(m_picture->DrawQuad(nullptr, nullptr, 1, 0));
}

// Mask levels 0, 128 and 255 go in a row at y = 20, then one masked draw at level 160 with a blue
// tint set at 200.
TEST_F(TextureDrawTest, MaskedGolden) {
    auto mask = m_device.Texture(MakeMask(kPicW, kPicH), kPicW, kPicH);
    Frame frame = m_device.Render([&] {
        const int levels[] = {0, 128, 255};
        for (int i = 0; i < 3; ++i) {
            RECT d = At(4 + i * 80, 20);
            EXPECT_TRUE(m_picture->DrawMasked(&d, nullptr, mask.get(), levels[i]));
        }
        m_picture->SetTint(200);
        m_picture->SetTintColor(0, 0, 255);
        RECT d = At(4, 80);
        EXPECT_TRUE(m_picture->DrawMasked(&d, nullptr, mask.get(), 160));
    });
    ExpectGolden("masked", frame);
    // The call with null rectangles and a null mask fails.
    EXPECT_FALSE(m_picture->DrawMasked(nullptr, nullptr, nullptr, 0));
}

// Only the half of the mask each level decides is checked: at level 0 the left 128 columns have no
// blue, and at 255 the right 128 columns are full white.
TEST_F(TextureDrawTest, MaskLevelsShowPixelsByMaskAlpha) {
    // An opaque white picture through a mask of alpha ramps, over black.
    std::vector<uint32_t> white(256 * 2, 0xFFFFFFFFu);
    auto picture = m_device.Texture(white, 256, 2);
    auto mask = m_device.Texture(MakeMask(256, 2), 256, 2);
    auto render = [&](int level) {
        EXPECT_TRUE(m_device.d3d().BeginScene());
        m_device.device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
        RECT d = {0, 0, 256, 2};
        picture->DrawMasked(&d, nullptr, mask.get(), level);
        Frame f = m_device.ReadTarget();
        m_device.d3d().EndScene();
        return f;
    };
    Frame hidden = render(0), shown = render(255);
    for (int x = 0; x < 256; ++x) {
        if (x < 128) {
            EXPECT_EQ(hidden.At(x, 0) & 0xFF, 0u) << x;
        }
        if (x >= 128) {
            EXPECT_EQ(shown.At(x, 0) & 0xFFFFFF, 0xFFFFFFu) << x;
        }
    }
}

// The 256 x 144 screen scaled to the 400-wide monitor is 144 * 400 / 256 = 225 high. Centring it
// leaves (300 - 225) / 2 = 37.5 above, truncated to 37, and the frame read back is the 400 x 225
// letterboxed area.
TEST(TextureDrawScaledTest, ScaledWindowStretchGolden) {
    // A 400 x 300 monitor: the 256 x 144 game screen is stretched into (0, 37, 400, 262).
    TestDevice device(kW, kH, MakeD3D9Adapter(400, 300), 1);
    ASSERT_TRUE(device.created());
    EXPECT_EQ(device.d3d().m_letterbox.top, 37);
    auto picture = device.Texture(MakePicture(kPicW, kPicH), kPicW, kPicH);
    Frame frame = device.Render([&] {
        RECT d = At(20, 20);
        picture->Draw(&d, nullptr, true);
        RECT big = At(100, 40, 140, 90);
        picture->Draw(&big, nullptr, true);
    });
    EXPECT_EQ(frame.width, 400);
    EXPECT_EQ(frame.height, 225);
    ExpectGolden("scaled_window", frame);
}

// With a window, the final stretch into the letterbox goes to SDL's renderer: the presented
// frame is the game screen itself, and reading the back buffer still gives the stretch.
TEST(TextureDrawScaledTest, ScaledWindowHandsTheStretchToTheWindow) {
    // SDL's video subsystem must be up before the window is created; it is shut down at the end of
    // the test.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    platform::WNDCLASSEXA wc;
    wc.lpfnWndProc = &platform::DefWindowProcA;
    wc.lpszClassName = "TextureDrawScaledTest";
    platform::RegisterClassExA(wc);  // already there when the test runs again
    HWND window = platform::CreateWindowExA(0, wc.lpszClassName, "test", platform::WS_POPUP, 0, 0,
                                            400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // The inner block destroys the device and texture before the window they draw into is
        // destroyed and SDL video is shut down.
        TestDevice device(kW, kH, MakeD3D9Adapter(400, 300), 1, true, window);
        ASSERT_TRUE(device.created());
        auto picture = device.Texture(MakePicture(kPicW, kPicH), kPicW, kPicH);
        Frame screen;
        Frame frame = device.Render([&] {
            RECT d = At(20, 20);
            picture->Draw(&d, nullptr, true);
            RECT big = At(100, 40, 140, 90);
            picture->Draw(&big, nullptr, true);
            // Read inside the render, so it captures the game screen before presentation.
            screen = device.ReadTarget();
        });
        // With a window, the presented frame keeps the 256-wide game screen size rather than the
        // 400-wide stretch.
        EXPECT_EQ(frame.width, kW);
        ExpectSameFrame(frame, screen);
        device.device()->PresentPendingFrame();

        IDirect3DSurface9* back = nullptr;
        // GetBackBuffer adds a reference, which the next line gives back at once; only the D3D_OK
        // result matters here.
        ASSERT_EQ(device.device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        back->Release();
        ASSERT_TRUE(device.d3d().BeginScene());
        // After SwitchRenderTarget(true) the target read back is the stretched frame, which must
        // match the same golden image as the windowless test.
        device.d3d().SwitchRenderTarget(true);
        Frame stretched = device.ReadTarget();
        device.d3d().EndScene();
        ExpectGolden("scaled_window", stretched);
    }
    platform::DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// With 32-pixel, power-of-two textures the 100 x 70 picture splits into 4 columns and 3 rows, 12
// tiles, while the default adapter holds it in one. Both frames must be identical, so tile edges
// leave no seams, also when the 70 x 53 part {10, 7, 80, 60} is stretched to twice its size.
TEST(TextureDrawTiledTest, TiledPictureDrawsLikeOneTexture) {
    D3D9AdapterDescription small = MakeD3D9Adapter(1280, 720);
    small.maxTextureWidth = small.maxTextureHeight = 32;
    small.textureCaps |= D3DPTEXTURECAPS_POW2;
    const int w = 100, h = 70;
    // Each call builds its own device and texture, so the two adapters share nothing; the tile
    // count goes out through the pointer.
    auto render = [&](D3D9AdapterDescription adapter, int* tiles) {
        TestDevice device(kW, kH, adapter);
        auto picture = device.Texture(MakePicture(w, h), w, h);
        *tiles = static_cast<int>(picture->m_tiles.size());
        return device.Render([&] {
            RECT one = {3, 5, 3 + w, 5 + h};
            picture->Draw(&one, nullptr, true);
            RECT part = {10, 7, 80, 60};
            RECT two = {110, 2, 110 + 140, 2 + 106};
            picture->Draw(&two, &part, true);
        });
    };
    int tiled = 0, single = 0;
    Frame a = render(small, &tiled);
    Frame b = render(MakeD3D9Adapter(1280, 720), &single);
    EXPECT_EQ(tiled, 12);
    EXPECT_EQ(single, 1);
    ExpectSameFrame(a, b);
}

// This adapter has only X8R8G8B8 and A8 textures and two blend stages, so GetAlphaTextureFormat
// reports A8 there and D3DFMT_UNKNOWN on the default adapter. Blend modes, tint with alpha, and a
// masked draw must look the same either way.
TEST(TextureDrawPairTest, AlphaTexturePairsDrawLikeOwnAlpha) {
    D3D9AdapterDescription pair = MakeD3D9Adapter(1280, 720);
    pair.textureFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8};
    pair.maxTextureBlendStages = 2;
    auto render = [&](D3D9AdapterDescription adapter, D3DFORMAT* alphaFormat) {
        TestDevice device(kW, kH, adapter);
        *alphaFormat = device.d3d().GetAlphaTextureFormat();
        auto picture = device.Texture(MakePicture(kPicW, kPicH), kPicW, kPicH);
        auto mask = device.Texture(MakeMask(kPicW, kPicH), kPicW, kPicH);
        return device.Render([&] {
            for (int mode = 0; mode < 4; ++mode) {
                RECT d = At(4 + mode * 63, 4);
                picture->DrawBlend(&d, nullptr, 1, mode);
            }
            picture->SetTint(128);
            picture->SetTintColor(0, 255, 0);
            // m_alpha 200 applies to the tinted draw and to the masked draw after it.
            picture->m_alpha = 200;
            RECT tinted = At(4, 70);
            picture->Draw(&tinted, nullptr, true);
            RECT masked = At(100, 70);
            picture->DrawMasked(&masked, nullptr, mask.get(), 128);
        });
    };
    D3DFORMAT pairAlpha = D3DFMT_UNKNOWN, ownAlpha = D3DFMT_UNKNOWN;
    Frame a = render(pair, &pairAlpha);
    Frame b = render(MakeD3D9Adapter(1280, 720), &ownAlpha);
    EXPECT_EQ(pairAlpha, D3DFMT_A8);
    EXPECT_EQ(ownAlpha, D3DFMT_UNKNOWN);
    ExpectSameFrame(a, b);
    ExpectGolden("alpha_pairs", a);
}

// An uncreated texture refuses to draw. A zero-width source rectangle (left = right = 5) returns
// true but draws nothing.
TEST_F(TextureDrawTest, EmptyTextureAndEmptySourceDrawNothing) {
    CDD9Texture empty;
    RECT d = At(0, 0);
    EXPECT_FALSE(empty.Draw(&d, nullptr, true));
    Frame background = m_device.Render([] {});
    Frame frame = m_device.Render([&] {
        RECT none = {5, 5, 5, 30};
        EXPECT_TRUE(m_picture->Draw(&d, &none, true));
    });
    EXPECT_EQ(frame, background);
}

// A null destination means the whole 256 x 144 target, and a null source the whole 64 x 48
// picture.
TEST_F(TextureDrawTest, NullRectanglesMeanTheWholePictureAndTarget) {
    Frame whole = m_device.Render([&] { EXPECT_TRUE(m_picture->Draw(nullptr, nullptr, true)); });
    Frame explicitRects = m_device.Render([&] {
        RECT d = {0, 0, kW, kH}, s = {0, 0, kPicW, kPicH};
        EXPECT_TRUE(m_picture->Draw(&d, &s, true));
    });
    ExpectSameFrame(whole, explicitRects);
}

// With D3DPMISCCAPS_BLENDOP cleared, modes 3 and 2 look exactly like mode 0, while mode 1 still
// differs.
TEST(TextureDrawBlendOpTest, BlendModesFallBackWithoutBlendOperations) {
    D3D9AdapterDescription old = MakeD3D9Adapter(1280, 720);
    old.primitiveMiscCaps &= ~D3DPMISCCAPS_BLENDOP;
    TestDevice device(kW, kH, old);
    auto picture = device.Texture(MakePicture(kPicW, kPicH), kPicW, kPicH);
    auto render = [&](int mode) {
        return device.Render([&] {
            RECT d = At(10, 10);
            picture->DrawBlend(&d, nullptr, 1, mode);
        });
    };
    ExpectSameFrame(render(3), render(0));
    ExpectSameFrame(render(2), render(0));
    EXPECT_FALSE(render(1) == render(0));
    // DrawQuad does not ask the adapter.
    ASSERT_TRUE(device.d3d().BeginScene());
    const int quad[8] = {0, 0, 20, 0, 0, 20, 20, 20};
    // Even on this adapter, mode 3 leaves D3DRS_BLENDOP at reverse subtract, which the render
    // state read back confirms.
    EXPECT_TRUE(picture->DrawQuad(quad, nullptr, 1, 3));
    DWORD op = 0;
    device.device()->GetRenderState(D3DRS_BLENDOP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DBLENDOP_REVSUBTRACT));
    device.d3d().EndScene();
}
