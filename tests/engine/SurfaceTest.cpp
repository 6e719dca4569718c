// CDD9Surface: creation, fills in both pools, copies by the device and by software, copies onto
// the render target, device contexts, loading pictures of every kind from an archive, restore.
#include <gtest/gtest.h>

#include <cstring>

#include "support/D3D9TestDevice.h"

using namespace graphics_test;

namespace {

// Every test gets a fresh fixture, so each has its own TestDevice with a 1280 x 720 game screen,
// and nothing set on a surface or the device carries into the next test.
class SurfaceTest : public ::testing::Test {
protected:
    TestDevice m_device{1280, 720, MakeD3D9Adapter(1920, 1080)};
    // Surface and texture methods take a CD3D9 pointer; this gives the address of the one m_device
    // hands out.
    CD3D9* d3d() { return &m_device.d3d(); }

    // Writes x + 2048 * y into every pixel of a locked surface.
    static void Number(CDD9Surface& s) {
        // An ASSERT in a void helper returns from the helper only, so the calling test keeps
        // running after a failed lock, though the failure is still recorded.
        ASSERT_TRUE(s.Lock(nullptr, 0));
        for (int y = 0; y < s.m_height; ++y) {
            // Rows are stepped by m_lockPitch, which may be wider than m_width * 4, so a row start
            // is never computed from the width.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.m_lockBits) +
                                                    y * s.m_lockPitch);
            for (int x = 0; x < s.m_width; ++x) {
                // The value keeps x in the low 11 bits and y above them, so on any surface up to
                // 2048 wide and 8192 high it stays inside the colour bytes: (100, 0) gives 100 and
                // (1279, 719) gives 1279 + 2048 * 719 = 1473791. Alpha is forced opaque so X8 and
                // A8 surfaces compare alike after masking with 0xFFFFFF.
                row[x] = static_cast<uint32_t>(x + 2048 * y) | 0xFF000000u;
            }
        }
        s.Unlock();
    }
    // Reads a single pixel as 4 bytes, so it suits only the 32-bit formats it is used with; it
    // uses EXPECT because ASSERT cannot appear in a function that returns a value.
    static uint32_t PixelOf(CDD9Surface& s, int x, int y) {
        EXPECT_TRUE(s.Lock(nullptr, D3DLOCK_READONLY));
        uint32_t v;
        // memcpy reads the pixel without assuming the locked pointer is aligned for uint32_t.
        std::memcpy(&v, static_cast<uint8_t*>(s.m_lockBits) + y * s.m_lockPitch + x * 4, 4);
        s.Unlock();
        return v;
    }
};

}  // namespace

// Default-pool surfaces take the colour as a GDI COLORREF (0x00BBGGRR) and store it opaque with
// red and blue swapped, so 0x000000FF becomes 0xFFFF0000; system-memory surfaces store the value
// unchanged, alpha included. Pixel (3, 2) is the last one of the 4 x 3 surface, so the fill must
// reach the far corner.
TEST_F(SurfaceTest, FillTakesGdiColoursOpaqueInDefaultPoolAndLockedColoursElsewhere) {
    struct Case {
        uint32_t color;
        bool systemMemory;
        uint32_t expected;
    } cases[] = {
        {0x00000000, false, 0xFF000000}, {0x00000000, true, 0x00000000},
        {0x00FFFFFF, false, 0xFFFFFFFF}, {0x00FFFFFF, true, 0x00FFFFFF},
        {0xFFFFFFFF, false, 0xFFFFFFFF}, {0xFFFFFFFF, true, 0xFFFFFFFF},
        {0x000000FF, false, 0xFFFF0000}, {0x000000FF, true, 0x000000FF},
    };
    for (const Case& c : cases) {
        CDD9Surface s;
        ASSERT_TRUE(s.Create(d3d(), 4, 3, D3DFMT_A8R8G8B8, c.systemMemory));
        ASSERT_TRUE(s.Fill(c.color, 0));
        EXPECT_EQ(PixelOf(s, 3, 2), c.expected) << std::hex << c.color << " " << c.systemMemory;
    }
    // A managed-pool texture level fills through a lock: transparent black.
    CDD9Texture texture;
    // An A4R4G4B4 level has 2 bytes per pixel, which PixelOf cannot read, so the first byte is
    // checked through a direct lock instead.
    ASSERT_TRUE(texture.Create(d3d(), 8, 8, false, false, D3DFMT_A4R4G4B4));
    CDD9Surface level;
    // GetSurface hands the texture's surface into level; a null result means it failed.
    ASSERT_NE(texture.GetSurface(level), nullptr);
    ASSERT_TRUE(level.Fill(0, 0));
    ASSERT_TRUE(level.Lock(nullptr, 0));
    EXPECT_EQ(static_cast<uint8_t*>(level.m_lockBits)[0], 0);
    level.Unlock();
}

// None of the three refusals leaves a surface held, which is why the Create that follows can still
// succeed instead of failing as "already holds one".
TEST_F(SurfaceTest, CreateRefusesBadArguments) {
    CDD9Surface s;
    EXPECT_FALSE(s.Create(nullptr, 4, 4, D3DFMT_UNKNOWN, false));
    EXPECT_FALSE(s.Create(d3d(), 0, 4, D3DFMT_UNKNOWN, false));
    EXPECT_FALSE(s.Create(d3d(), 4, 4, D3DFMT_R5G6B5, false));  // not a format of this device
    ASSERT_TRUE(s.Create(d3d(), 4, 4, D3DFMT_UNKNOWN, false));
    // D3DFMT_UNKNOWN lets Create pick the format, and here it picks X8R8G8B8.
    EXPECT_EQ(s.m_format, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(s.Create(d3d(), 4, 4, D3DFMT_UNKNOWN, false));  // already holds one
}

// The surface matches the 1280 x 720 target and is drawn 100 pixels to the left: target (0, 0)
// shows source (100, 0) = 100, target (1179, 719) shows the source's last pixel, and columns from
// 1180 on keep the cleared opaque black. Offsets of plus or minus 1280 leave no overlap and return
// false.
TEST_F(SurfaceTest, DrawToRenderTargetClipsToTheTarget) {
    CDD9Surface s;
    ASSERT_TRUE(s.Create(d3d(), 1280, 720, D3DFMT_X8R8G8B8, false));
    Number(s);
    // Drawing and ReadTarget both happen inside this scene, which the EndScene at the end closes.
    ASSERT_TRUE(d3d()->BeginScene());
    d3d()->Clear();
    ASSERT_TRUE(s.DrawToRenderTarget(-100, 0, nullptr));
    Frame f = m_device.ReadTarget();
    EXPECT_EQ(f.At(0, 0) & 0xFFFFFF, 100u);
    EXPECT_EQ(f.At(1179, 719) & 0xFFFFFF, 1279u + 2048u * 719u);
    EXPECT_EQ(f.At(1180, 5), 0xFF000000u);
    EXPECT_FALSE(s.DrawToRenderTarget(1280, 0, nullptr));
    EXPECT_FALSE(s.DrawToRenderTarget(-1280, 0, nullptr));
    // A system-memory surface is copied by UpdateSurface at its own size.
    CDD9Surface system;
    ASSERT_TRUE(system.Create(d3d(), 10, 10, D3DFMT_X8R8G8B8, true));
    Number(system);
    d3d()->Clear();
    RECT big = {500, 500, 700, 700};
    // A 200 x 200 rectangle is asked for, yet the 10 x 10 picture lands from (500, 500) at 1:1:
    // (509, 509) holds source (9, 9) = 9 + 2048 * 9, and (510, 510) is still black.
    EXPECT_TRUE(system.StretchToRenderTarget(&big, nullptr, D3DTEXF_LINEAR));
    f = m_device.ReadTarget();
    EXPECT_EQ(f.At(509, 509) & 0xFFFFFF, 9u + 2048u * 9u);
    EXPECT_EQ(f.At(510, 510), 0xFF000000u);
    d3d()->EndScene();
}

TEST_F(SurfaceTest, SoftwareBltCopiesOrSamplesAndRefusesMismatchedFormats) {
    CDD9Surface a, b, x8, a8a, a8b;
    ASSERT_TRUE(a.Create(d3d(), 100, 100, D3DFMT_A8R8G8B8, true));
    ASSERT_TRUE(b.Create(d3d(), 50, 50, D3DFMT_A8R8G8B8, true));
    ASSERT_TRUE(x8.Create(d3d(), 50, 50, D3DFMT_X8R8G8B8, true));
    ASSERT_TRUE(a8a.Create(d3d(), 8, 8, D3DFMT_A8, true));
    ASSERT_TRUE(a8b.Create(d3d(), 8, 8, D3DFMT_A8, true));
    // The refusals are checked while the surfaces are still blank: a 32-bit source onto X8R8G8B8,
    // A8 onto A8, a surface onto itself, and a null source.
    EXPECT_FALSE(x8.SoftwareBlt(nullptr, &b, nullptr, 0));
    EXPECT_FALSE(a8a.SoftwareBlt(nullptr, &a8b, nullptr, 0));
    EXPECT_FALSE(a.SoftwareBlt(nullptr, &a, nullptr, 0));
    EXPECT_FALSE(a.SoftwareBlt(nullptr, nullptr, nullptr, 0));
    Number(a);
    // A null source rectangle onto the 50 x 50 target takes every second pixel of the 100 x 100
    // source: b(x, y) = a(2x, 2y) = 2x + 2048 * 2y, so b(49, 49) = 98 + 2048 * 98.
    ASSERT_TRUE(b.SoftwareBlt(nullptr, &a, nullptr, 0));
    for (int y : {0, 1, 49}) {
        for (int x : {0, 1, 49}) {
            EXPECT_EQ(PixelOf(b, x, y) & 0xFFFFFF, static_cast<uint32_t>(2 * x + 2048 * 2 * y));
        }
    }
    // Equal sizes copy row by row; a null source rectangle is the whole source.
    RECT part = {10, 20, 60, 70};
    // The 50 x 50 part matches b's size, so b(0, 0) = a(10, 20) = 10 + 2048 * 20 and b(49, 49) =
    // a(59, 69).
    ASSERT_TRUE(b.Blt(0, 0, &a, &part));
    EXPECT_EQ(PixelOf(b, 0, 0) & 0xFFFFFF, 10u + 2048u * 20u);
    EXPECT_EQ(PixelOf(b, 49, 49) & 0xFFFFFF, 59u + 2048u * 69u);
    // This rectangle runs past a's 100 x 100 bounds, so the copy is refused.
    RECT outside = {90, 90, 150, 150};
    EXPECT_FALSE(b.SoftwareBlt(nullptr, &a, &outside, 0));
}

// Both surfaces are in the default pool, so these copies go through the device. StretchBlt halves
// the 64 x 64 picture into 32 x 32 with no filtering; Blt then copies the 32 x 32 top-left block
// 1:1, giving b(31, 31) = 31 + 2048 * 31.
TEST_F(SurfaceTest, DeviceCopiesBetweenDefaultPoolSurfaces) {
    CDD9Surface a, b;
    ASSERT_TRUE(a.Create(d3d(), 64, 64, D3DFMT_X8R8G8B8, false));
    ASSERT_TRUE(b.Create(d3d(), 32, 32, D3DFMT_X8R8G8B8, false));
    Number(a);
    RECT half = {0, 0, 32, 32};
    ASSERT_TRUE(b.StretchBlt(&half, &a, nullptr, D3DTEXF_NONE));
    EXPECT_EQ(PixelOf(b, 0, 0) & 0xFFFFFF, 2048u + 1u);  // nearest sample of (1, 1)
    ASSERT_TRUE(b.Blt(0, 0, &a, &half));
    EXPECT_EQ(PixelOf(b, 31, 31) & 0xFFFFFF, 31u + 2048u * 31u);
    // A null source is refused.
    EXPECT_FALSE(b.Blt(0, 0, nullptr, nullptr));
}

// There is one device context at a time: while it is out, GetDC gives null and Lock fails, and
// ReleaseDC makes it available again. Before Create there is no surface, so GetDC gives null too.
TEST_F(SurfaceTest, DeviceContextAndAttachment) {
    CDD9Surface s;
    EXPECT_EQ(s.GetDC(), nullptr);
    ASSERT_TRUE(s.Create(d3d(), 16, 8, D3DFMT_X8R8G8B8, true));
    HDC dc = s.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->width, 16);
    EXPECT_EQ(s.GetDC(), nullptr);
    EXPECT_FALSE(s.Lock(nullptr, 0));  // not while the context is out
    s.ReleaseDC();
    EXPECT_NE(s.GetDC(), nullptr);
    // The context taken just above was never given back; Release still clears m_hdc, and Restore
    // rebuilds a surface of the same 16 x 8 size.
    s.Release();
    EXPECT_EQ(s.m_hdc, nullptr);
    EXPECT_TRUE(s.Restore(d3d()));
    EXPECT_EQ(s.m_width, 16);

    CDD9Surface attached;
    // The back buffer is attached without being owned: m_owned is false and Restore refuses.
    // Attach onto a surface that already holds one is refused, and Detach leaves m_surface null.
    ASSERT_TRUE(d3d()->GetBackBuffer(attached, 0));
    EXPECT_FALSE(attached.m_owned);
    EXPECT_FALSE(attached.Restore(d3d()));
    EXPECT_FALSE(attached.Attach(d3d(), attached.m_surface));
    attached.Detach();
    EXPECT_EQ(attached.m_surface, nullptr);
}

// Pictures of every kind load from an archive; broken ones fail and leave nothing behind.
TEST_F(SurfaceTest, LoadsPicturesFromArchives) {
    // TempDir holds the archive written below for the length of the test.
    TempDir dir;
    // MakePicture's pixels are indexed as y * 6 + x, top row first.
    std::vector<uint32_t> picture = MakePicture(6, 5);
    // A 24-bit BMP, bottom-up rows padded to 4 bytes.
    auto bmp24 = [&] {
        // 54 zero bytes: the 14-byte BMP file header followed by the 40-byte info header.
        std::vector<uint8_t> b(54, 0);
        // Each row has 6 * 3 = 18 bytes of pixels, rounded up to a multiple of 4: (18 + 3) & ~3 =
        // 20, so each row gets 2 padding bytes.
        int rowBytes = (6 * 3 + 3) & ~3;
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
        b[0] = 'B';
        b[1] = 'M';
        // Header fields go at their standard offsets: pixel data at 54, info header size 40, width
        // 6, height 5 (positive, so rows run bottom-up), one plane, 24 bits per pixel.
        put32(10, 54);
        put32(14, 40);
        put32(18, 6);
        put32(22, 5);
        b[26] = 1;
        b[28] = 24;
        // Rows are written from y = 4 down to 0 because, with a positive height, the file's first
        // row is the picture's bottom row.
        for (int y = 4; y >= 0; --y) {
            for (int x = 0; x < 6; ++x) {
                uint32_t p = picture[static_cast<size_t>(y) * 6 + x];
                // Each pixel is stored as blue, green, red, the low three bytes of the ARGB value.
                // Alpha is dropped, which is why the p.bmp cases expect 0xFF in the alpha byte.
                b.push_back(static_cast<uint8_t>(p));
                b.push_back(static_cast<uint8_t>(p >> 8));
                b.push_back(static_cast<uint8_t>(p >> 16));
            }
            b.resize(b.size() + static_cast<size_t>(rowBytes - 18), 0);
        }
        // The file size at offset 2 is written last, once it is known: 54 + 5 * 20 = 154.
        put32(2, static_cast<uint32_t>(b.size()));
        return b;
    }();
    // An RLE8 BMP of 4 x 2 with colours 0x302010, blue, green: the bottom row a run of 4 of
    // colour 1, the top row the literal colours 2, 0, 1, 2.
    std::vector<uint8_t> rle = {'B', 'M', 0, 0, 0, 0, 0,    0,    0,    0, 66,   0, 0, 0, 40, 0,
                                0,   0,   4, 0, 0, 0, 2,    0,    0,    0, 1,    0, 8, 0, 1,  0,
                                0,   0,   0, 0, 0, 0, 0,    0,    0,    0, 0,    0, 0, 0, 3,  0,
                                0,   0,   0, 0, 0, 0, 0x10, 0x20, 0x30, 0, 0xFF, 0, 0, 0, 0,  0xFF,
                                0,   0,   4, 1, 0, 0, 0,    4,    2,    0, 1,    2, 0, 1};
    // An uncompressed 32-bit TGA of 2 x 1, bottom-up.
    std::vector<uint8_t> tga = {0, 0, 2, 0,  0, 0,    0,    0,    0,    0,    0,    0,    2,
                                0, 1, 0, 32, 8, 0x30, 0x20, 0x10, 0xFF, 0xCC, 0xBB, 0xAA, 0x80};
    // Each entry is a name and its bytes. bad.png starts like a PNG and stops, empty.bmp has no
    // bytes, and missing.png is never added, so all three must fail below.
    std::string archive = WriteArchive(dir, "cg.fpk",
                                       {{"p.png", EncodePngPicture(dir, picture, 6, 5)},
                                        {"p.bmp", bmp24},
                                        {"r.bmp", rle},
                                        {"t.tga", tga},
                                        {"bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3}},
                                        {"empty.bmp", {}}});
    // Each case names a file, its expected size, one pixel and that pixel's ARGB value. p.bmp is
    // checked at opposite corners, to show the bottom-up rows land the right way up. r.bmp is
    // checked at both ends of the bottom run and at two top-row literals. The TGA keeps per-pixel
    // alpha, as the 0x80 of its second pixel shows.
    struct Case {
        const char* file;
        int width, height;
        int x, y;
        uint32_t expected;
    } cases[] = {
        {"p.png", 6, 5, 5, 4, picture[4 * 6 + 5]},
        {"p.bmp", 6, 5, 5, 4, picture[4 * 6 + 5] | 0xFF000000u},
        {"p.bmp", 6, 5, 0, 0, picture[0] | 0xFF000000u},
        {"r.bmp", 4, 2, 0, 1, 0xFF0000FFu},
        {"r.bmp", 4, 2, 3, 1, 0xFF0000FFu},
        {"r.bmp", 4, 2, 0, 0, 0xFF00FF00u},
        {"r.bmp", 4, 2, 1, 0, 0xFF302010u},
        {"t.tga", 2, 1, 0, 0, 0xFF102030u},
        {"t.tga", 2, 1, 1, 0, 0x80AABBCCu},
    };
    for (const Case& c : cases) {
        CDD9Surface s;
        // The surface takes the picture's own size in the requested A8R8G8B8 format.
        ASSERT_TRUE(s.LoadFromArchive(d3d(), D3DFMT_A8R8G8B8, c.file, archive.c_str(), true))
            << c.file;
        EXPECT_EQ(s.m_width, c.width) << c.file;
        EXPECT_EQ(s.m_height, c.height) << c.file;
        EXPECT_TRUE(s.m_fromFile);
        EXPECT_EQ(PixelOf(s, c.x, c.y), c.expected) << c.file << " " << c.x << "," << c.y;
    }
    // A failed load must leave the surface empty and unowned, with nothing for Restore to rebuild.
    for (const char* broken : {"bad.png", "empty.bmp", "missing.png"}) {
        CDD9Surface s;
        EXPECT_FALSE(s.LoadFromArchive(d3d(), D3DFMT_A8R8G8B8, broken, archive.c_str(), true))
            << broken;
        EXPECT_EQ(s.m_surface, nullptr);
        EXPECT_FALSE(s.m_owned);
        EXPECT_FALSE(s.Restore(d3d()));
    }
    CDD9Surface none;
    // A null file name and an archive path that does not exist fail the same way.
    EXPECT_FALSE(none.LoadFromArchive(d3d(), D3DFMT_A8R8G8B8, nullptr, archive.c_str(), true));
    EXPECT_FALSE(none.LoadFromArchive(d3d(), D3DFMT_A8R8G8B8, "p.png", "/nonexistent.fpk", true));
}
