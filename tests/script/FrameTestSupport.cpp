/*
 * A fixture for the frame composition tests: a game object with a 1280 x 720 device on one test
 * adapter, every display flag on, and each error box text collected in m_boxes. Helpers load
 * pictures into texture slots through KG archives, fill the background surface and draw a frame on
 * the calling thread. The destructor waits for the render thread before the game is destroyed,
 * then removes the adapters and restores the previous error box handler.
 */
#include "FrameTestSupport.h"

#include <cstring>
#include <filesystem>

namespace frame_test {

namespace {

// Built from VX_SOURCE_DIR rather than the working directory, so tests that change directory still
// find the goldens.
const std::filesystem::path kGoldenDir =
    std::filesystem::path(VX_SOURCE_DIR) / "tests/script/golden";

}  // namespace

// m_boxes is declared before m_previousBox, so it exists when the handler is installed and can
// catch boxes raised during device creation.
FrameTest::FrameTest()
    : m_game(std::make_unique<CTessera>()),
      m_previousBox(
          SetErrorBoxHandler([this](const char* text, const char*) { m_boxes.push_back(text); })) {
    // The adapter list must be in place before EnumerateAdapters, which then finds exactly this
    // one.
    SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
    CD3D9& d3d = m_game->m_d3d;
    d3d.SetMode(1280, 720, D3DFMT_X8R8G8B8);
    d3d.m_managedPool = true;
    EXPECT_EQ(d3d.EnumerateAdapters(), 1);
    EXPECT_TRUE(d3d.CreateDevice(0, true, 0));
    // All layers start visible; tests switch single flags off.
    for (bool& on : m_game->m_displayFlags) on = true;
}

FrameTest::~FrameTest() {
    // The render thread may still be drawing; destroying the game first would pull its state away.
    m_game->WaitRenderIdle();
    m_game.reset();
    SetD3D9TestAdapters({});
    SetErrorBoxHandler(m_previousBox);
}

std::string FrameTest::ArchivePath(const std::string& name) const {
    return (m_dir.Path() / name).string();
}

void FrameTest::LoadTexture(int slot, const std::vector<uint32_t>& argb, int w, int h) {
    // A new archive per call (pictures0.fpk, pictures1.fpk, ...), so an earlier archive is never
    // overwritten.
    std::string name = "pictures" + std::to_string(m_archives++) + ".fpk";
    std::string archive = graphics_test::WriteArchive(
        m_dir, name, {{"picture.kg", graphics_test::EncodeKgPicture(argb, w, h)}});
    // The slot may be in use by a frame being drawn, so it is released only once rendering is
    // idle.
    m_game->WaitRenderIdle();
    m_game->m_textures[slot].Release();
    ASSERT_TRUE(
        m_game->m_textures[slot].LoadKG(&m_game->m_d3d, "picture.kg", archive.c_str(), false));
}

void FrameTest::CreateFonts(bool d3dx) {
    m_game->m_settings.d3dxfont = d3dx ? 1 : 0;
    std::strcpy(m_game->m_sysData.fontFace, "IPAGothic");
    m_game->m_sysData.fontAntialias = 1;
    ASSERT_TRUE(m_game->RecreateFonts());
}

void FrameTest::CreateBackground() {
    CDD9Surface& surface = m_game->m_surfaces[0];
    ASSERT_TRUE(surface.Create(&m_game->m_d3d, 1280, 720, D3DFMT_X8R8G8B8, false));
    static const uint32_t kBands[] = {0xFF406080u, 0xFF603040u, 0xFF305030u, 0xFF808080u};
    IDirect3DDevice9* device = m_game->m_d3d.m_device;
    for (int i = 0; i < 4; ++i) {
        // Bands are 320 wide with exclusive right edges: x = 330 falls in band 1 (320 <= 330 <
        // 640).
        RECT band = {320 * i, 0, 320 * (i + 1), 720};
        ASSERT_TRUE(SUCCEEDED(device->ColorFill(surface.m_surface, &band, kBands[i])));
    }
}

Frame FrameTest::DrawFrame(int frame) {
    m_game->WaitRenderIdle();
    // BuildFrame is called directly here rather than through BeginFrameRender, so the built frame
    // number is set by hand.
    m_game->m_builtFrame = frame;
    m_game->BuildFrame();
    m_game->RenderFrame(frame);
    Frame out;
    m_game->m_d3d.m_device->GetPresentedFrame(&out.pixels, &out.width, &out.height);
    return out;
}

Frame FrameTest::Crop(const Frame& frame, const RECT& rect) {
    Frame out;
    out.width = rect.right - rect.left;
    out.height = rect.bottom - rect.top;
    // Rows top to bottom: {10, 20, 13, 22} gives a 3 x 2 frame of six pixels.
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) out.pixels.push_back(frame.At(x, y));
    }
    return out;
}

void FrameTest::ExpectGolden(const std::string& name, const Frame& frame) {
    graphics_test::ExpectGolden(kGoldenDir, name, frame);
}

}  // namespace frame_test
