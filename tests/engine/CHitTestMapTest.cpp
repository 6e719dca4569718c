/*
 * Builds hit maps in memory, stores them in an FPK archive both stored and Zlc2-packed and as a
 * loose file, and loads each through CHitTestMap. The tests check that HitTest returns the cell
 * byte for coordinates inside the map, and -1 outside it or after Release. Malformed maps must
 * fail to load and leave a map with no cells, even one that held a good map before.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FpkTestUtil.h"
#include "engine/ByteWriter.h"
#include "engine/CHitTestMap.h"
#include "tools/lib/FpkWriter.h"

namespace {

// A map is an 8-byte header (width, then height, each a little-endian 32-bit word) followed by the
// cells as given. The cell count is not checked against width × height, so malformed maps can be
// built too.
std::vector<uint8_t> HitMapBytes(uint32_t width, uint32_t height, std::vector<uint8_t> cells) {
    ByteWriter w;
    w.U32LE(width);
    w.U32LE(height);
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.insert(bytes.end(), cells.begin(), cells.end());
    return bytes;
}

class CHitTestMapTest : public ScratchFolderTest {};

}  // namespace

TEST_F(CHitTestMapTest, LoadsAndAnswersRegionNumbers) {
    tools::FpkWriter writer;
    // The entry is stored with a backslash but opened below as "sys/save.hmp", so the lookup must
    // match either separator.
    writer.Add("sys\\save.hmp", HitMapBytes(3, 2, {0, 1, 2, 10, 11, 255}));
    writer.Add("packed.hmp", HitMapBytes(3, 2, {0, 1, 2, 10, 11, 255}), tools::FpkEntryKind::Zlc2);
    ASSERT_TRUE(writer.WriteTo("sys.fpk"));
    {
        const std::vector<uint8_t> loose = HitMapBytes(3, 2, {0, 1, 2, 10, 11, 255});
        std::ofstream("loose.hmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(loose.data()), loose.size());
    }

    struct Probe {
        int x, y, region;
    };
    // Cells are read row by row: with width 3, (0,1) is cell 3 = 10 and (2,1) is cell 5 = 255.
    // That last cell shows a byte of 255 comes back as 255, not as the -1 that marks a miss.
    const Probe probes[] = {
        {0, 0, 0},   {2, 0, 2},  {0, 1, 10}, {2, 1, 255},
        {-1, 0, -1}, {3, 0, -1}, {0, 2, -1}, {0, -1, -1},
    };
    // An empty archive name makes Load read the loose file.
    const std::pair<const char*, const char*> sources[] = {
        {"sys/save.hmp", "sys.fpk"}, {"packed.hmp", "sys.fpk"}, {"loose.hmp", ""}};
    for (const auto& [entry, archive] : sources) {
        SCOPED_TRACE(entry);
        CHitTestMap map;
        ASSERT_TRUE(map.Load(entry, archive));
        for (const Probe& p : probes)
            EXPECT_EQ(map.HitTest(p.x, p.y), p.region) << p.x << "," << p.y;
        map.Release();
        EXPECT_EQ(map.HitTest(0, 0), -1);
    }
}

TEST_F(CHitTestMapTest, MalformedMapsLeaveNoCells) {
    tools::FpkWriter writer;
    writer.Add("good.hmp", HitMapBytes(1, 1, {7}));
    writer.Add("short-header.hmp", std::vector<uint8_t>{2, 0, 0, 0, 2});
    // A 3 × 3 map needs 9 cells; only 8 follow the header.
    writer.Add("short-cells.hmp", HitMapBytes(3, 3, {1, 2, 3, 4, 5, 6, 7, 8}));
    writer.Add("overflow.hmp", HitMapBytes(0x10000, 0x10001, {1, 2, 3}));
    // 0xFFFFFFFF × 0xFFFFFFFF wraps to 1 in 32 bits, which matches the single cell given, so a
    // load that multiplied in 32 bits would accept it.
    writer.Add("wrap.hmp", HitMapBytes(0xFFFFFFFF, 0xFFFFFFFF, {1}));
    // Zero height gives zero area and zero cells, yet the load is still expected to fail.
    writer.Add("huge-width.hmp", HitMapBytes(0x80000000, 0, {}));
    ASSERT_TRUE(writer.WriteTo("maps.fpk"));

    for (const char* entry : {"short-header.hmp", "short-cells.hmp", "overflow.hmp", "wrap.hmp",
                              "huge-width.hmp", "absent.hmp"}) {
        SCOPED_TRACE(entry);
        CHitTestMap map;
        // Each round first loads a good map, so the failing load below must also clear the cells
        // already held.
        ASSERT_TRUE(map.Load("good.hmp", "maps.fpk"));
        EXPECT_EQ(map.HitTest(0, 0), 7);
        EXPECT_FALSE(map.Load(entry, "maps.fpk"));
        for (int y = -1; y < 3; ++y)
            for (int x = -1; x < 3; ++x) EXPECT_EQ(map.HitTest(x, y), -1);
    }
    CHitTestMap map;
    // A missing archive fails like a missing entry.
    EXPECT_FALSE(map.Load("good.hmp", "absent.fpk"));
    EXPECT_EQ(map.HitTest(0, 0), -1);
}
