/*
 * Loads KG pictures and checks the decoded pixels, both from files written by tools::EncodeKg and
 * from files built by hand. Sources are stored and Zlc2-packed archive entries and a loose file. A
 * hand-made file is the magic, a 16-bit width and height, a 32-bit packed size, one 32-bit row
 * offset per row and then the packed run data. A run starts with an alpha byte and a count byte,
 * where count 0 means 256. An alpha of 0 takes no colour bytes; any other alpha takes three bytes
 * per pixel. Pixels decode to 0xAARRGGBB, and transparent ones decode to 0.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FpkTestUtil.h"
#include "engine/ByteWriter.h"
#include "engine/CKG.h"
#include "engine/KgFormat.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"

namespace {

class CKGTest : public ScratchFolderTest {
protected:
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Decodes every row with kg::DecodeRow, starting at the row's offset into GetData(). The
    // result is a width × height array that compares directly with Expected.
    static std::vector<uint32_t> Unpack(const CKG& kg) {
        std::vector<uint32_t> px(size_t{kg.GetWidth()} * kg.GetHeight());
        for (int y = 0; y < kg.GetHeight(); ++y)
            kg::DecodeRow(kg.GetData() + kg.GetRowOffset(y), kg.GetWidth(),
                          px.data() + size_t{kg.GetWidth()} * y);
        return px;
    }
    // A 300 × 5 picture: transparent edges, a wide opaque band (runs of 256 and 44), varying
    // alpha, and two identical rows.
    static std::vector<uint8_t> SamplePicture(uint32_t w, uint32_t h) {
        std::vector<uint8_t> rgba(size_t{w} * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
                // Row 3 repeats row 1's values, so the encoder can point both rows at the same
                // data.
                const uint32_t row = y == 3 ? 1 : y;
                p[0] = static_cast<uint8_t>(x * 7 + row);
                p[1] = static_cast<uint8_t>(x ^ row);
                p[2] = static_cast<uint8_t>(200 - x);
                // Row 0 is fully opaque. The other rows are transparent for x < 10 and for the
                // last four columns (x > 295). Between those edges, alpha is row × 60 + x / 100,
                // so it changes every 100 pixels.
                p[3] = row == 0                ? 255
                       : (x < 10 || x > w - 5) ? 0
                                               : static_cast<uint8_t>(row * 60 + (x / 100));
            }
        return rgba;
    }
    // Packs RGBA into 0xAARRGGBB. Any pixel with alpha 0 becomes 0 whatever its colour, since a
    // transparent run carries no colour bytes.
    static std::vector<uint32_t> Expected(const std::vector<uint8_t>& rgba) {
        std::vector<uint32_t> px(rgba.size() / 4);
        for (size_t i = 0; i < px.size(); ++i) {
            const uint8_t* p = &rgba[i * 4];
            px[i] =
                p[3] == 0
                    ? 0
                    : (uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
        return px;
    }
};

// A picture of two runs: header fields and row bytes given by hand.
std::vector<uint8_t> HandMade(uint16_t width, uint16_t height, uint32_t packedSize,
                              const std::vector<uint32_t>& rows, const std::vector<uint8_t>& data,
                              std::string_view magic = "GCGK") {
    // The row offsets are a separate list, so the count can be made to disagree with the height.
    ByteWriter w;
    w.Bytes(magic.data(), 4);
    w.U16LE(width);
    w.U16LE(height);
    w.U32LE(packedSize);
    for (uint32_t r : rows) w.U32LE(r);
    w.Bytes(data.data(), data.size());
    return std::move(w.Bytes());
}

}  // namespace

TEST_F(CKGTest, LoadsEncodedPicturesFromArchivesAndLooseFiles) {
    const uint32_t w = 300, h = 5;
    std::vector<uint8_t> rgba = SamplePicture(w, h);
    std::vector<uint8_t> kgBytes = tools::EncodeKg(w, h, rgba);
    tools::FpkWriter writer({tools::FpkLayout::New, true, false, 99});
    writer.Add("cg/stored.kg", kgBytes, tools::FpkEntryKind::Stored);
    writer.Add("cg/packed.kg", kgBytes, tools::FpkEntryKind::Zlc2);
    ASSERT_TRUE(writer.WriteTo("kg.fpk"));
    WriteBytes("loose.kg", kgBytes);

    const std::pair<const char*, const char*> sources[] = {
        {"CG\\STORED.KG", "kg.fpk"}, {"cg/packed.kg", "kg.fpk"}, {"LOOSE.KG", ""}};
    for (const auto& [file, archive] : sources) {
        SCOPED_TRACE(file);
        CKG kg;
        ASSERT_TRUE(kg.Load(file, archive));
        EXPECT_EQ(kg.GetWidth(), w);
        EXPECT_EQ(kg.GetHeight(), h);
        EXPECT_EQ(kg.GetRowOffset(3), kg.GetRowOffset(1));  // identical rows share their data
        EXPECT_EQ(Unpack(kg), Expected(rgba));
    }
}

TEST_F(CKGTest, DecodesRunsByHand) {
    // Row 0: 256 opaque pixels (count 0), then 2 transparent. Row 1: a transparent run of 256
    // that takes no colour bytes, then a run of 2 at alpha 0x80.
    std::vector<uint8_t> data = {0xFF, 0x00};
    // 256 pixels of three colour bytes each: 1, 2 and the pixel's index.
    for (int i = 0; i < 256; ++i) data.insert(data.end(), {1, 2, static_cast<uint8_t>(i)});
    // Alpha 0 with count 2: two transparent pixels and no colour bytes.
    data.insert(data.end(), {0x00, 0x02});
    // 2 header bytes + 768 colour bytes + 2 bytes of the second run = 772.
    const auto row1 = static_cast<uint32_t>(data.size());
    data.insert(data.end(), {0x00, 0x00, 0x80, 0x02, 9, 8, 7, 6, 5, 4});
    WriteBytes("hand.kg", HandMade(258, 2, static_cast<uint32_t>(data.size()), {0, row1}, data));
    CKG kg;
    ASSERT_TRUE(kg.Load("hand.kg", nullptr));
    EXPECT_EQ(kg.GetPackedSize(), data.size());
    EXPECT_EQ(kg.GetRowOffset(1), row1);
    // Rows outside 0 to height − 1 report offset 0 rather than failing.
    EXPECT_EQ(kg.GetRowOffset(2), 0u);
    EXPECT_EQ(kg.GetRowOffset(-1), 0u);
    std::vector<uint32_t> px = Unpack(kg);
    EXPECT_EQ(px[0], 0xFF010200u);
    EXPECT_EQ(px[255], 0xFF0102FFu);
    EXPECT_EQ(px[256], 0u);
    EXPECT_EQ(px[258], 0u);
    // 258 + 256 = 514 is the first pixel of row 1's second run: alpha 0x80 and colour bytes 9, 8,
    // 7.
    EXPECT_EQ(px[258 + 256], 0x80090807u);
    EXPECT_EQ(px[258 + 257], 0x80060504u);
    kg.Release();
    EXPECT_EQ(kg.GetWidth(), 0);
    EXPECT_EQ(kg.GetData(), nullptr);
    EXPECT_EQ(kg.GetRowOffset(0), 0u);
}

TEST_F(CKGTest, RefusesBadPictures) {
    // A header of alpha 0xFF and count 2, then six colour bytes: 8 bytes in all.
    const std::vector<uint8_t> row = {0xFF, 0x02, 1, 2, 3, 4, 5, 6};  // two opaque pixels
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    // Dropping the last byte leaves less data than the packed size of 8 declares.
    std::vector<uint8_t> cut = HandMade(2, 1, 8, {0}, row);
    cut.pop_back();
    const Case cases[] = {
        {"magic", HandMade(2, 1, 8, {0}, row, "GCGX")},
        {"width 0", HandMade(0, 1, 8, {0}, row)},
        {"height 0", HandMade(2, 0, 8, {}, row)},
        {"packed size 0", HandMade(2, 1, 0, {0}, {})},
        {"data ends early", cut},
        {"header only", HandMade(2, 1, 8, {}, {})},
        {"run passes the width", HandMade(1, 1, 8, {0}, row)},
        {"row ends before the width", HandMade(3, 1, 8, {0}, row)},
        {"row offset outside", HandMade(2, 1, 8, {8}, row)},
        {"row offset far outside", HandMade(2, 1, 8, {0xFFFFFFF0}, row)},
        {"colours past the data", HandMade(2, 1, 7, {0}, {0xFF, 0x02, 1, 2, 3, 4, 5})},
        {"run header past the data", HandMade(4, 1, 3, {0}, {0x00, 0x02, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes("bad.kg", c.bytes);
        CKG kg;
        // Every refused file must leave no data and no row offsets behind.
        EXPECT_FALSE(kg.Load("bad.kg", ""));
        EXPECT_EQ(kg.GetData(), nullptr);
        EXPECT_EQ(kg.GetRowOffset(0), 0u);
    }
    CKG kg;
    EXPECT_FALSE(kg.Load("missing.kg", ""));
    // A missing archive fails even though a loose "bad.kg" exists.
    EXPECT_FALSE(kg.Load("bad.kg", "missing.fpk"));
    WriteBytes("good.kg", HandMade(2, 1, 8, {0}, row));
    // After all these failures, the same object still loads a good picture.
    EXPECT_TRUE(kg.Load("good.kg", ""));
}
