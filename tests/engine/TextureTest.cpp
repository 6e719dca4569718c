// CDD9Texture: tile layouts for the device's size limits, clamped textures, KG and image
// loading, copies from surfaces, release and restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/ByteWriter.h"
#include "support/D3D9TestDevice.h"

using namespace graphics_test;

namespace {

// A 1920 x 1080 adapter whose textures are capped at maxSize on both sides. The caps are OR'd onto
// the adapter's own, so its existing flags stay.
D3D9AdapterDescription Limited(DWORD maxSize, DWORD caps) {
    D3D9AdapterDescription a = MakeD3D9Adapter(1920, 1080);
    a.maxTextureWidth = a.maxTextureHeight = maxSize;
    a.textureCaps |= caps;
    return a;
}

// Reads one texel from level 0 of a tile's colour texture as 4 bytes at the locked pitch, so it
// fits only 32-bit tiles.
uint32_t TexelOf(CDD9Texture& texture, size_t tile, int x, int y) {
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture.m_tiles[tile].color->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture.m_tiles[tile].color->UnlockRect(0);
    return v;
}

}  // namespace

// Each tile reports where it sits in the picture, the share of its texture it uses (u, v), and its
// texture's size. With 1024-pixel power-of-two textures the 1280 x 720 picture splits into columns
// of 1024 and 256, each on a 1024 x 1024 texture: u = 1 and 256 / 1024 = 0.25, v = 720 / 1024 =
// 0.703125. Square-only turns the single 2048 x 1024 texture into 2048 x 2048, so v = 720 / 2048.
TEST(TextureTest, TileLayoutFollowsTheDeviceLimits) {
    struct Tile {
        RECT placement;
        float u, v;
        UINT textureWidth, textureHeight;
    };
    struct Case {
        DWORD maxSize, caps;
        int width, height;
        std::vector<Tile> tiles;
    } cases[] = {
        {1024,
         D3DPTEXTURECAPS_POW2,
         1280,
         720,
         {{{0, 0, 1024, 720}, 1.0f, 0.703125f, 1024, 1024},
          {{1024, 0, 1280, 720}, 0.25f, 0.703125f, 1024, 1024}}},
        {2048,
         D3DPTEXTURECAPS_POW2,
         1280,
         720,
         {{{0, 0, 1280, 720}, 0.625f, 0.703125f, 2048, 1024}}},
        {2048,
         D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY,
         1280,
         720,
         {{{0, 0, 1280, 720}, 0.625f, 0.3515625f, 2048, 2048}}},
        {2048, D3DPTEXTURECAPS_POW2, 1, 3, {{{0, 0, 1, 3}, 0.5f, 0.75f, 2, 4}}},
        {1000,
         0,
         2100,
         10,
         {{{0, 0, 1000, 10}, 1.0f, 0.01f, 1000, 1000},
          {{1000, 0, 2000, 10}, 1.0f, 0.01f, 1000, 1000},
          {{2000, 0, 2100, 10}, 0.1f, 0.01f, 1000, 1000}}},
        {4096, 0, 1280, 720, {{{0, 0, 1280, 720}, 1.0f, 1.0f, 1280, 720}}},
    };
    for (const Case& c : cases) {
        TestDevice device(1280, 720, Limited(c.maxSize, c.caps));
        CDD9Texture texture;
        // Without the power-of-two rule, the 2100-wide picture takes columns of 1000, 1000 and
        // 100, each on a 1000 x 1000 texture, so the last has u = 0.1. Under the rule a 1 x 3
        // picture gets a 2 x 4 texture.
        ASSERT_TRUE(texture.Create(&device.d3d(), c.width, c.height, true, false, D3DFMT_UNKNOWN));
        ASSERT_EQ(texture.m_tiles.size(), c.tiles.size()) << c.maxSize;
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            const auto& t = texture.m_tiles[i];
            const Tile& e = c.tiles[i];
            EXPECT_EQ(std::memcmp(&t.placement, &e.placement, sizeof(RECT)), 0) << i;
            EXPECT_FLOAT_EQ(t.u, e.u) << i;
            EXPECT_FLOAT_EQ(t.v, e.v) << i;
            D3DSURFACE_DESC desc;
            t.color->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Width, e.textureWidth) << i;
            EXPECT_EQ(desc.Height, e.textureHeight) << i;
            // No tile on these adapters has an alpha texture.
            EXPECT_EQ(t.alpha, nullptr);
        }
        // With one tile, the texture-wide scale equals that tile's u and v.
        if (c.tiles.size() == 1) {
            EXPECT_FLOAT_EQ(texture.m_scaleU, c.tiles[0].u);
            EXPECT_FLOAT_EQ(texture.m_scaleV, c.tiles[0].v);
        }
        // Columns times rows equals the tile count, e.g. 3 x 1 for the 2100-wide case.
        EXPECT_EQ(texture.m_columns * texture.m_rows, static_cast<int>(c.tiles.size()));
    }
}

// The 1280 x 720 picture exceeds the 1024 limit; loaded clamped, it becomes one 1024 x 720 texture
// that keeps 1280 x 720 as its logical size. Each pixel stores x << 8 | (y & 0xFF), and x up to
// 1279 stays below the alpha byte.
TEST(TextureTest, ClampedTexturesAreOneTextureResampledByNearestNeighbour) {
    TestDevice device(1280, 720, Limited(1024, 0));
    const int w = 1280, h = 720;
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            picture[static_cast<size_t>(y) * w + x] =
                0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y & 0xFF);
        }
    }
    TempDir dir;
    std::string archive = WriteArchive(dir, "a.fpk", {{"big.kg", EncodeKgPicture(picture, w, h)}});
    CDD9Texture texture;
    ASSERT_TRUE(texture.LoadKG(&device.d3d(), "big.kg", archive.c_str(), true));
    ASSERT_EQ(texture.m_tiles.size(), 1u);
    EXPECT_TRUE(texture.m_clamped);
    EXPECT_EQ(texture.m_width, 1024);
    EXPECT_EQ(texture.m_height, 720);
    EXPECT_EQ(texture.m_logicalWidth, 1280);
    EXPECT_EQ(texture.m_logicalHeight, 720);
    // Texel x holds picture column x * 1280 / 1024, rounded down: 1 stays 1, 4 becomes 5, 5
    // becomes 6, and 1023 becomes 1278.
    for (int x : {0, 1, 4, 5, 1023}) {
        EXPECT_EQ(TexelOf(texture, 0, x, 7), picture[7 * w + x * 1280 / 1024]) << x;
    }
    // The single-texture switch clamps every KG picture.
    device.d3d().m_singleTexture = true;
    CDD9Texture single;
    ASSERT_TRUE(single.LoadKG(&device.d3d(), "big.kg", archive.c_str(), false));
    EXPECT_TRUE(single.m_clamped);
    EXPECT_EQ(single.m_tiles.size(), 1u);
}

// A 40 x 30 picture fits, so CreateClamped needs no clamping. A second Create is refused and the
// texture keeps its 40-wide tiles and the filter set on it.
TEST(TextureTest, CreateRefusesATextureThatHoldsTilesButLoadKGReplaces) {
    TestDevice device(320, 180, MakeD3D9Adapter(1280, 720));
    CDD9Texture texture;
    ASSERT_TRUE(texture.CreateClamped(&device.d3d(), 40, 30, false, false, D3DFMT_UNKNOWN));
    EXPECT_FALSE(texture.m_clamped);
    texture.m_filter = D3DTEXF_LINEAR;
    EXPECT_FALSE(texture.Create(&device.d3d(), 50, 60, false, false, D3DFMT_UNKNOWN));
    EXPECT_EQ(texture.m_width, 40);
    EXPECT_EQ(texture.m_logicalWidth, 50);
    EXPECT_EQ(texture.m_filter, D3DTEXF_LINEAR);
    // An empty archive path fails.
    EXPECT_FALSE(texture.LoadImage(&device.d3d(), "x.png", "", 0, false));
    // Without a device, Create fails.
    EXPECT_FALSE(texture.Create(nullptr, 10, 10, false, false, D3DFMT_UNKNOWN));

    auto loaded = device.Texture(MakePicture(8, 6), 8, 6);
    EXPECT_EQ(loaded->m_width, 8);
    // The failed LoadKG still empties the 8 x 6 texture loaded before it and marks it unloaded.
    EXPECT_FALSE(loaded->LoadKG(&device.d3d(), "missing.kg", "/nonexistent.fpk", false));
    EXPECT_TRUE(loaded->m_tiles.empty());
    EXPECT_FALSE(loaded->m_loaded);
}

// The test device itself refuses a texture 8192 wide and a format outside its list with
// D3DERR_INVALIDCALL. CDD9Texture then refuses sizes it cannot make, leaving nothing loaded and
// nothing to Restore.
TEST(TextureTest, OversizedAndBrokenInputFailCleanly) {
    TestDevice device(320, 180, MakeD3D9Adapter(1280, 720));
    IDirect3DTexture9* raw = nullptr;
    EXPECT_EQ(device.device()->CreateTexture(8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &raw,
                                             nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device.device()->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &raw, nullptr),
        D3DERR_INVALIDCALL);
    CDD9Texture huge;
    EXPECT_FALSE(huge.Create(&device.d3d(), 100000, 100000, false, false, D3DFMT_UNKNOWN));
    EXPECT_FALSE(huge.Create(&device.d3d(), 0, 10, false, false, D3DFMT_UNKNOWN));
    EXPECT_FALSE(huge.m_loaded);
    EXPECT_FALSE(huge.Restore(&device.d3d()));
    TestDevice small(320, 180, Limited(64, 0));
    CDD9Texture wide;
    // With a 64-pixel limit, a 100-wide picture splits into two tiles of 64 and 36.
    ASSERT_TRUE(wide.Create(&small.d3d(), 100, 10, false, false, D3DFMT_UNKNOWN));
    EXPECT_EQ(wide.m_tiles.size(), 2u);

    TempDir dir;
    std::vector<uint8_t> truncatedKg = EncodeKgPicture(MakePicture(8, 8), 8, 8);
    // Keeping only half the bytes cuts the KG file mid-data, so loading it must fail.
    truncatedKg.resize(truncatedKg.size() / 2);
    std::string archive = WriteArchive(
        dir, "bad.fpk", {{"noise.png", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"cut.kg", truncatedKg}});
    CDD9Texture image, kg;
    EXPECT_FALSE(image.LoadImage(&device.d3d(), "noise.png", archive.c_str(), 0, false));
    EXPECT_TRUE(image.m_tiles.empty());
    EXPECT_FALSE(image.m_loaded);
    EXPECT_FALSE(image.Restore(&device.d3d()));
    EXPECT_FALSE(kg.LoadKG(&device.d3d(), "cut.kg", archive.c_str(), false));
    EXPECT_FALSE(kg.m_loaded);
}

// A KG file of a few kilobytes can claim a picture of any size, its rows sharing one packed row.
// Pictures beyond what a device holds are refused before anything is allocated for them,
// clamped or not; the widest picture the game draws still loads.
TEST(TextureTest, KgPicturesBeyondTheDeviceAreRefusedBeforeAllocating) {
    TestDevice device(320, 180, MakeD3D9Adapter(1280, 720));
    // Builds a 12-byte header, one 4-byte zero row entry per row, then one packed row of
    // transparent runs of up to 256 pixels, two bytes each. The value after the height, (width +
    // 255) / 256 * 2, equals that packed row's length: 2560 gives 10 runs and 20 bytes. huge.kg is
    // thus 12 + 16384 * 4 + 128 bytes while claiming 16384 * 16384 pixels.
    auto sharedRows = [](uint16_t width, uint16_t height) {
        ByteWriter kg;
        kg.Bytes("GCGK", 4);
        kg.U16LE(width);
        kg.U16LE(height);
        kg.U32LE((width + 255u) / 256u * 2u);
        for (uint32_t y = 0; y < height; ++y) kg.U32LE(0);
        for (uint32_t x = 0; x < width; x += 256) {  // transparent runs, 0 counting 256
            kg.U8(0);
            // A count of 256 does not fit in a byte and is written as 0; the last run of over.kg's
            // 8193 columns has a count of 1.
            kg.U8(static_cast<uint8_t>(std::min(256u, width - x)));
        }
        return kg.Bytes();
    };
    TempDir dir;
    std::string archive = WriteArchive(dir, "big.fpk",
                                       {{"huge.kg", sharedRows(16384, 16384)},
                                        {"over.kg", sharedRows(8193, 8192)},
                                        {"wave.kg", sharedRows(2560, 720)}});
    // huge.kg is refused clamped or not, and over.kg at 8193 x 8192 unclamped; wave.kg at 2560 x
    // 720 loads both ways. A refusal must leave no tiles and m_loaded false.
    struct Case {
        const char* name;
        bool clamp;
        bool loads;
    } cases[] = {
        {"huge.kg", false, false}, {"huge.kg", true, false}, {"over.kg", false, false},
        {"wave.kg", false, true},  {"wave.kg", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDD9Texture texture;
        EXPECT_EQ(texture.LoadKG(&device.d3d(), c.name, archive.c_str(), c.clamp), c.loads);
        EXPECT_EQ(texture.m_loaded, c.loads);
        EXPECT_EQ(texture.m_tiles.empty(), !c.loads);
    }
}

// Magenta at pixel (3, 0) is passed as the colour key but still shows when drawn. The 16-pixel
// power-of-two limit splits the 20-wide picture into two tiles, so columns 15 and 16 straddle
// their seam. The loop covers both texture pools.
TEST(TextureTest, LoadImageKeepsColourKeyedPixelsAndWorksInBothPools) {
    std::vector<uint32_t> picture = MakePicture(20, 10);
    picture[3] = 0xFFFF00FFu;  // magenta, the usual colour key
    for (bool managed : {true, false}) {
        TestDevice device(320, 180, Limited(16, D3DPTEXTURECAPS_POW2), 0, managed);
        TempDir dir;
        std::string archive =
            WriteArchive(dir, "a.fpk", {{"m.png", EncodePngPicture(dir, picture, 20, 10)}});
        CDD9Texture texture;
        ASSERT_TRUE(texture.LoadImage(&device.d3d(), "m.png", archive.c_str(), 0xFFFF00FFu, false));
        EXPECT_EQ(texture.m_colorKey, 0xFFFF00FFu);
        EXPECT_FALSE(texture.m_isKG);
        ASSERT_EQ(texture.m_tiles.size(), 2u);
        // Draw it 1:1 and compare with the picture (opaque target: colour times alpha).
        Frame f = device.Render([&] {
            RECT d = {0, 0, 20, 10};
            texture.Draw(&d, nullptr, false);
        });
        for (int x : {0, 3, 15, 16, 19}) {
            EXPECT_EQ(f.At(x, 0) & 0xFFFFFF, picture[static_cast<size_t>(x)] & 0xFFFFFF)
                << x << managed;
        }
    }
}

// With a 16-pixel limit and no power-of-two rule, 40 x 20 splits into 3 columns and 2 rows, 6
// tiles. Each source pixel is x << 8 | y, so tile 0 texel (3, 4) is 0xFF000304. Tile 5 starts at
// picture (32, 16), so its texel (7, 3) is picture (39, 19) = 0x27 << 8 | 0x13.
TEST(TextureTest, CopyFromSurfaceFillsEveryTile) {
    TestDevice device(320, 180, Limited(16, 0));
    CDD9Surface source;
    ASSERT_TRUE(source.Create(&device.d3d(), 40, 20, D3DFMT_A8R8G8B8, true));
    ASSERT_TRUE(source.Lock(nullptr, 0));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(source.m_lockBits) +
                                        y * source.m_lockPitch)[x] =
                static_cast<uint32_t>(x << 8 | y) | 0xFF000000u;
        }
    }
    source.Unlock();
    CDD9Texture texture;
    ASSERT_TRUE(texture.Create(&device.d3d(), 40, 20, false, false, D3DFMT_UNKNOWN));
    ASSERT_EQ(texture.m_tiles.size(), 6u);
    ASSERT_TRUE(texture.CopyFromSurface(&source, 0, 0, nullptr));
    EXPECT_EQ(TexelOf(texture, 0, 3, 4), 0xFF000304u);
    EXPECT_EQ(TexelOf(texture, 5, 7, 3), 0xFF002713u);  // tile (2, 1): picture (39, 19)
    // A null source is refused.
    EXPECT_FALSE(texture.CopyFromSurface(nullptr, 0, 0, nullptr));

    // A clamped texture receives the surface scaled down.
    CDD9Texture clamped;
    // Clamped to one 16-pixel texture, texel (15, 15) holds picture (15 * 40 / 16, 15 * 20 / 16) =
    // (37, 18).
    ASSERT_TRUE(clamped.CreateClamped(&device.d3d(), 40, 20, false, false, D3DFMT_UNKNOWN));
    ASSERT_TRUE(clamped.m_clamped);
    ASSERT_TRUE(clamped.CopyFromSurface(&source, 0, 0, nullptr));
    EXPECT_EQ(TexelOf(clamped, 0, 15, 15),
              static_cast<uint32_t>((15 * 40 / 16) << 8 | (15 * 20 / 16)) | 0xFF000000u);
}
