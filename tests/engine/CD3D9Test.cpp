// CD3D9: adapter enumeration and its format tables, device creation in the three modes, the
// letterbox and coordinates, the device-lost test, and re-creation with every object restored.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#include "platform/Window.h"
#include "platform/d3d9/IDirect3D9.h"
#include "support/D3D9TestDevice.h"

using namespace graphics_test;

namespace {

// One adapter's offer and the result expected from it; the order matches the table below.
struct EnumCase {
    const char* name;
    std::vector<D3DFORMAT> formats;
    DWORD stages;
    DWORD textureOps;
    bool singleLayer;
    int monitorWidth, monitorHeight;
    int expectedCount;
    bool windowed, fullScreen;
    D3DFORMAT color, alpha;
};

// The case's name, not its bytes (pointers among them), so that the test names stay the same
// from build to build.
void PrintTo(const EnumCase& c, std::ostream* out) {
    *out << c.name;
}

class EnumerationTest : public ::testing::TestWithParam<EnumCase> {
protected:
    // Clearing the adapter list keeps this case's adapter out of later tests.
    void TearDown() override { SetD3D9TestAdapters({}); }
};

}  // namespace

TEST_P(EnumerationTest, ChoosesFormatsFromThePreferenceTables) {
    const EnumCase& c = GetParam();
    D3D9AdapterDescription a = MakeD3D9Adapter(c.monitorWidth, c.monitorHeight);
    a.textureFormats = c.formats;
    a.maxTextureBlendStages = c.stages;
    a.textureOpCaps = c.textureOps;
    SetD3D9TestAdapters({a});
    CD3D9 d3d;
    d3d.SetMode(1280, 720, D3DFMT_X8R8G8B8);
    d3d.m_singleLayer = c.singleLayer;
    ASSERT_EQ(d3d.EnumerateAdapters(), c.expectedCount);
    if (c.expectedCount == 0) {
        return;
    }
    CD3D9::_ADAPTER_INFO info;
    ASSERT_TRUE(d3d.GetAdapterInfo(0, &info));
    // Only one adapter is offered, so index 1 must fail.
    EXPECT_FALSE(d3d.GetAdapterInfo(1, &info));
    EXPECT_EQ(info.windowed, c.windowed);
    EXPECT_EQ(info.fullScreen, c.fullScreen);
    if (c.windowed) {
        EXPECT_EQ(info.windowedTextureFormat, c.color);
        EXPECT_EQ(info.windowedAlphaFormat, c.alpha);
        EXPECT_EQ(info.windowedFormat, D3DFMT_X8R8G8B8);
    }
    if (c.fullScreen) {
        EXPECT_EQ(info.fullScreenTextureFormat, c.color);
        EXPECT_EQ(info.fullScreenAlphaFormat, c.alpha);
        EXPECT_EQ(info.fullScreenWidth, 1280);
        EXPECT_EQ(info.fullScreenHeight, 720);
    }
    // Full screen is only possible with a mode of the game size.
    EXPECT_EQ(d3d.CreateDevice(0, false, 0), c.fullScreen);
}

// All fourteen low operation bits are set. One case clears 0x1000 alone, and no mode is found. In
// the table, two stages pair X8R8G8B8 with A8, and one stage needs a format with its own alpha.
// Single layer prefers A4R4G4B4 over the pair, and a monitor below 1280 x 720 allows windowed use
// only.
constexpr DWORD kAllOps = 0x3FFF;
// name, formats the adapter offers, texture stages, texture operations, single layer, monitor
// size, modes found, windowed and full-screen possible, colour and alpha formats chosen.
// clang-format off
const EnumCase kEnumCases[] = {
    {"usual", {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8}, 3, kAllOps, false, 1920, 1080, 1, true, true, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
    {"pair", {D3DFMT_X8R8G8B8, D3DFMT_A8}, 2, kAllOps, false, 1920, 1080, 1, true, true, D3DFMT_X8R8G8B8, D3DFMT_A8},
    {"one stage, no own alpha", {D3DFMT_X8R8G8B8, D3DFMT_A8}, 1, kAllOps, false, 1920, 1080, 1, false, false, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
    {"one stage, own alpha", {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4}, 1, kAllOps, false, 1920, 1080, 1, true, true, D3DFMT_A4R4G4B4, D3DFMT_UNKNOWN},
    {"single layer", {D3DFMT_X8R8G8B8, D3DFMT_A8, D3DFMT_A4R4G4B4}, 3, kAllOps, true, 1920, 1080, 1, true, true, D3DFMT_A4R4G4B4, D3DFMT_UNKNOWN},
    {"texture operations missing", {D3DFMT_A8R8G8B8}, 3, kAllOps & ~0x1000u, false, 1920, 1080, 0, false, false, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
    {"monitor smaller than the game", {D3DFMT_A8R8G8B8}, 3, kAllOps, false, 1024, 768, 1, true, false, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Adapters, EnumerationTest, ::testing::ValuesIn(kEnumCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "one
                             // stage, no own alpha" becomes one_stage__no_own_alpha.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(D3D9DeviceTest, LetterboxAndCoordinatesOfTheScaledWindow) {
    struct Case {
        int mw, mh;
        RECT letterbox;
    } cases[] = {{1920, 1200, {0, 60, 1920, 1140}},
                 {1920, 1080, {0, 0, 1920, 1080}},
                 {1024, 768, {0, 96, 1024, 672}}};
    for (const Case& c : cases) {
        // The last argument, 1, asks for the scaled window; the plain device below passes none.
        TestDevice device(1280, 720, MakeD3D9Adapter(c.mw, c.mh), 1);
        CD3D9& d3d = device.d3d();
        ASSERT_TRUE(device.created());
        EXPECT_EQ(d3d.m_letterbox.left, c.letterbox.left) << c.mw;
        EXPECT_EQ(d3d.m_letterbox.top, c.letterbox.top) << c.mw;
        EXPECT_EQ(d3d.m_letterbox.right, c.letterbox.right) << c.mw;
        EXPECT_EQ(d3d.m_letterbox.bottom, c.letterbox.bottom) << c.mw;
        // The back buffer is as large as the letterbox; drawing goes to the 1280 x 720 texture.
        IDirect3DSurface9* back = nullptr;
        d3d.m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        EXPECT_EQ(back->Width(), c.letterbox.right - c.letterbox.left);
        back->Release();
        ASSERT_NE(d3d.m_scaleTexture, nullptr);
        EXPECT_EQ(d3d.m_scaleTexture->m_width, 1280);
    }
    TestDevice device(1280, 720, MakeD3D9Adapter(1920, 1200), 1);
    POINT p;
    device.d3d().GameToScreen(&p, 640, 360);
    // 640 * 1.5 = 960 and 360 * 1.5 + 60 = 600.
    EXPECT_EQ(p.x, 960);
    EXPECT_EQ(p.y, 600);
    device.d3d().ScreenToGame(&p, 0, 0);
    EXPECT_EQ(p.x, 0);
    // Screen y 0 lies in the top bar: (0 - 60) / 1.5 = -40.
    EXPECT_EQ(p.y, -40);
    // Outside the scaled window points stay as they are.
    TestDevice plain(1280, 720, MakeD3D9Adapter(1920, 1200));
    plain.d3d().GameToScreen(&p, 640, 360);
    EXPECT_EQ(p.x, 640);
    EXPECT_EQ(p.y, 360);
}

// A window manager may give the window another size than the device asked for (matchbox and the
// tiling managers give it the whole screen; a late one or one that went away leaves the scaled
// window as small as the window was): the frame is drawn where it fits in the window as it is,
// and the pointer goes back to game coordinates through the same rectangle.
TEST(D3D9DeviceTest, CoordinatesFollowTheFrameIntoTheWindowAsItIs) {
    struct Case {
        const char* name;
        uint32_t scaleFlags;
        int windowWidth, windowHeight;  // as the window manager made it
        RECT drawn;
    } cases[] = {{"window as asked", 0, 1280, 720, {0, 0, 1280, 720}},
                 {"window made larger", 0, 1912, 1056, {17, 0, 1894, 1056}},
                 {"window made taller", 0, 1280, 1024, {0, 152, 1280, 872}},
                 {"scaled window", 1, 1920, 1080, {0, 0, 1920, 1080}},
                 {"scaled window kept at the window's size", 1, 1280, 720, {0, 0, 1280, 720}}};
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    platform::WNDCLASSEXA wc;
    wc.lpfnWndProc = &platform::DefWindowProcA;
    wc.lpszClassName = "D3D9CoordinatesTest";
    // A second registration fails and is ignored; the class from the first run serves.
    platform::RegisterClassExA(wc);  // already there when the test runs again
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = platform::CreateWindowExA(0, wc.lpszClassName, "test", platform::WS_POPUP, 0,
                                                0, 1280, 720, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        {
            TestDevice device(1280, 720, MakeD3D9Adapter(1920, 1080), c.scaleFlags, true, window);
            ASSERT_TRUE(device.created());
            // What the window manager made of the window, not what SDL was asked for.
            SDL_Window* sdl = platform::GetSdlWindow(window);
            // Leaving full screen and resizing stands for what a window manager did to the window
            // after the device was made.
            SDL_SetWindowFullscreen(sdl, 0);
            SDL_SetWindowSize(sdl, c.windowWidth, c.windowHeight);
            // Rendering and presenting a frame makes the device place it by the window's current
            // size.
            device.Render([] {});
            device.device()->PresentPendingFrame();
            const int w = c.drawn.right - c.drawn.left, h = c.drawn.bottom - c.drawn.top;
            POINT p;
            device.d3d().GameToScreen(&p, 0, 0);
            EXPECT_EQ(p.x, c.drawn.left);
            EXPECT_EQ(p.y, c.drawn.top);
            device.d3d().GameToScreen(&p, 640, 360);
            // In the larger window, height 1056 allows a width of 1056 * 16 / 9 = 1877. Its left
            // edge is (1912 - 1877) / 2 = 17, so the centre lands at 17 + 938 = 955.
            EXPECT_EQ(p.x, c.drawn.left + w / 2);
            EXPECT_EQ(p.y, c.drawn.top + h / 2);
            device.d3d().ScreenToGame(&p, c.drawn.left, c.drawn.top);
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 0);
            device.d3d().ScreenToGame(&p, c.drawn.right - 1, c.drawn.bottom - 1);
            // The last pixel of the drawn rectangle maps to the last game pixel, with no rounding
            // past 1279 or 719.
            EXPECT_EQ(p.x, 1279);
            EXPECT_EQ(p.y, 719);
            // A pixel beside the picture, as the pointer outside the window, points at nothing
            // of the game's, magnified or not.
            device.d3d().ScreenToGame(&p, c.drawn.left - 1, c.drawn.top - 1);
            EXPECT_LT(p.x, 0);
            EXPECT_LT(p.y, 0);
            device.d3d().ScreenToGame(&p, c.drawn.right, c.drawn.bottom);
            EXPECT_GE(p.x, 1280);
            EXPECT_GE(p.y, 720);
        }
        platform::DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(D3D9DeviceTest, ModeAndWindowAreFixedOnceCreated) {
    TestDevice device(1280, 720, MakeD3D9Adapter(1920, 1080));
    CD3D9& d3d = device.d3d();
    // Once a device exists, the mode, the adapter list and a second device are all refused, and
    // the mode stays 1280.
    EXPECT_EQ(d3d.SetMode(640, 480, D3DFMT_X8R8G8B8), -1);
    EXPECT_EQ(d3d.m_width, 1280);
    EXPECT_EQ(d3d.EnumerateAdapters(), -1);
    EXPECT_FALSE(d3d.CreateDevice(0, true, 0));
    EXPECT_EQ(d3d.GetTextureFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(d3d.m_maxTextureWidth, 4096);
    EXPECT_TRUE(CD3D9::CheckD3DXVersion());
    EXPECT_TRUE(d3d.SetDialogBoxMode(true));
    d3d.ReleaseDevice();
    // Releasing the device forgets the adapter. Scenes and cooperative-level checks then fail
    // until a mode is set again, which is allowed once more.
    EXPECT_EQ(d3d.m_adapter, -1);
    EXPECT_FALSE(d3d.BeginScene());
    EXPECT_EQ(d3d.TestCooperativeLevel(), -1);
    EXPECT_EQ(d3d.GetTextureFormat(), D3DFMT_UNKNOWN);
    EXPECT_EQ(d3d.SetMode(640, 480, D3DFMT_X8R8G8B8), 0);
}

TEST(D3D9DeviceTest, AdapterGuidIsStable) {
    SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080), MakeD3D9Adapter(1280, 1024)});
    CD3D9 a, b;
    a.SetMode(1280, 720, D3DFMT_X8R8G8B8);
    b.SetMode(1280, 720, D3DFMT_X8R8G8B8);
    ASSERT_EQ(a.EnumerateAdapters(), 2);
    ASSERT_EQ(b.EnumerateAdapters(), 2);
    // Two separate CD3D9 objects must give the same identifier to the same adapter, while two
    // adapters must differ in identifier and monitor.
    EXPECT_EQ(std::memcmp(&a.m_adapters[0].identifier.DeviceIdentifier,
                          &b.m_adapters[0].identifier.DeviceIdentifier, sizeof(GUID)),
              0);
    EXPECT_NE(std::memcmp(&a.m_adapters[0].identifier.DeviceIdentifier,
                          &a.m_adapters[1].identifier.DeviceIdentifier, sizeof(GUID)),
              0);
    EXPECT_NE(a.m_adapters[0].monitor, a.m_adapters[1].monitor);
    // Cleared here because this test has no fixture to do it.
    SetD3D9TestAdapters({});
}

TEST(D3D9DeviceTest, CooperativeLevelResults) {
    TestDevice device(320, 180, MakeD3D9Adapter(1280, 720));
    CD3D9& d3d = device.d3d();
    struct Case {
        HRESULT result;
        int expected;
    } cases[] = {{D3D_OK, 0}, {D3DERR_DEVICENOTRESET, 1}, {D3DERR_DEVICELOST, -1}, {E_FAIL, -1}};
    for (const Case& c : cases) {
        d3d.m_device->SetCooperativeLevelForTest(c.result);
        EXPECT_EQ(d3d.TestCooperativeLevel(), c.expected);
        EXPECT_EQ(d3d.m_lastResult, c.result);
        EXPECT_EQ(d3d.Present(), c.result == D3D_OK);
    }
}

TEST(D3D9DeviceTest, FullScreenDeviceHasTheGameSize) {
    TestDevice device(1280, 720, MakeD3D9Adapter(1920, 1080));
    CD3D9& d3d = device.d3d();
    // The windowed device from TestDevice is dropped so that a full-screen one can be made on the
    // same object.
    d3d.ReleaseDevice();
    ASSERT_TRUE(d3d.CreateDevice(0, false, 0));
    EXPECT_FALSE(d3d.m_windowed);
    IDirect3DSurface9* back = nullptr;
    d3d.m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Full screen uses the game size, not the 1920 x 1080 monitor.
    EXPECT_EQ(back->Width(), 1280);
    EXPECT_EQ(back->Height(), 720);
    back->Release();
    CDD9Surface surface;
    ASSERT_TRUE(d3d.GetBackBuffer(surface, 0));
    EXPECT_EQ(surface.m_width, 1280);
    // The wrapped back buffer belongs to the device, so the surface does not own it.
    EXPECT_FALSE(surface.m_owned);
}

// Every kind of object is released with the device and rebuilt from its recipe: the frame
// drawn afterwards is the frame drawn before.
TEST(D3D9DeviceTest, DeviceLossAndRestoreOfEveryObjectKind) {
    // Runs once without and once with the scaled window, whose 1280 x 720 texture must also come
    // back.
    for (uint32_t scale : {0u, 1u}) {
        TestDevice device(160, 120, MakeD3D9Adapter(320, 200), scale);
        CD3D9& d3d = device.d3d();
        TempDir dir;
        std::vector<uint32_t> picture = MakePicture(40, 30);
        std::string archive =
            WriteArchive(dir, "pictures.fpk",
                         {{"a.kg", EncodeKgPicture(picture, 40, 30)},
                          {"b.png", EncodePngPicture(dir, MakePicture(24, 20), 24, 20)}});
        CDD9Texture kg, image, blank;
        CDD9Surface created, loaded;
        ASSERT_TRUE(kg.LoadKG(&d3d, "a.kg", archive.c_str(), false));
        ASSERT_TRUE(image.LoadImage(&d3d, "b.png", archive.c_str(), 0, false));
        ASSERT_TRUE(blank.Create(&d3d, 30, 30, false, false, D3DFMT_UNKNOWN));
        ASSERT_TRUE(created.Create(&d3d, 50, 40, D3DFMT_UNKNOWN, false));
        ASSERT_TRUE(loaded.LoadFromArchive(&d3d, D3DFMT_X8R8G8B8, "b.png", archive.c_str(), false));
        auto draw = [&] {
            EXPECT_TRUE(d3d.BeginScene());
            d3d.Clear();
            created.Fill(0x00336699, 0);
            EXPECT_TRUE(created.DrawToRenderTarget(100, 70, nullptr));
            EXPECT_TRUE(loaded.DrawToRenderTarget(5, 80, nullptr));
            RECT a = {10, 10, 50, 40}, b = {60, 10, 84, 30}, c = {90, 10, 120, 40};
            kg.Draw(&a, nullptr, true);
            image.Draw(&b, nullptr, true);
            blank.Draw(&c, nullptr, false);
            EXPECT_TRUE(d3d.EndScene());
            EXPECT_TRUE(d3d.Present());
            return device.PresentedFrame();
        };
        Frame before = draw();

        // The device is made to report that it needs a reset, as after losing it.
        d3d.m_device->SetCooperativeLevelForTest(D3DERR_DEVICENOTRESET);
        ASSERT_EQ(d3d.TestCooperativeLevel(), 1);
        kg.Release();
        image.Release();
        blank.Release();
        created.Release();
        loaded.Release();
        EXPECT_TRUE(kg.m_tiles.empty());
        // Release drops the tiles but keeps the loaded state, which is the recipe Restore rebuilds
        // from.
        EXPECT_TRUE(kg.m_loaded);
        ASSERT_TRUE(device.Recreate());
        // Once recreated, the device reports itself usable again before any object is restored.
        ASSERT_EQ(d3d.TestCooperativeLevel(), 0);
        EXPECT_TRUE(kg.Restore(&d3d));
        EXPECT_TRUE(image.Restore(&d3d));
        EXPECT_TRUE(blank.Restore(&d3d));
        EXPECT_TRUE(created.Restore(&d3d));
        EXPECT_TRUE(loaded.Restore(&d3d));
        // Each object must come back from what it kept, so the frame matches the one drawn before
        // the loss pixel for pixel.
        ExpectSameFrame(draw(), before);
    }
}

// A device created multithreaded: the main thread makes, fills and frees textures while the
// render thread draws frames.
TEST(D3D9DeviceTest, TexturesAreMadeWhileAnotherThreadDraws) {
    TestDevice device(320, 180, MakeD3D9Adapter(1280, 720));
    CD3D9& d3d = device.d3d();
    auto shown = device.Texture(MakePicture(40, 30), 40, 30);
    // Both flags are shared with the render thread, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread render([&] {
        while (!stop) {
            d3d.m_device->BeginScene();
            RECT d = {0, 0, 320, 180};
            shown->Draw(&d, nullptr, true);
            d3d.m_device->EndScene();
            d3d.m_device->Present(nullptr, nullptr, nullptr, nullptr);
            ++frames;
        }
    });
    std::vector<uint32_t> pixels = MakePicture(64, 64);
    for (int i = 0; i < 50; ++i) {
        CDD9Texture texture;
        ASSERT_TRUE(texture.Create(&d3d, 64, 64, false, false, D3DFMT_UNKNOWN));
        // Each texture is filled through its first tile's colour surface and freed at the end of
        // the iteration, while frames keep being drawn.
        ASSERT_TRUE(UploadImageRect(&d3d, texture.m_tiles[0].color, nullptr,
                                    {64, 64, pixels.data(), {0, 0, 64, 64}}));
    }
    // Waiting for three frames makes sure the render thread really drew before it is stopped.
    while (frames < 3) {
        std::this_thread::yield();
    }
    stop = true;
    render.join();
    EXPECT_GE(frames.load(), 3);
}
