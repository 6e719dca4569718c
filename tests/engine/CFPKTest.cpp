/*
 * Tests CFPK, the reader for FPK archives, using archives built by FpkWriter or byte by byte. The
 * archive layouts are old and new, plain or scrambled, with short or long index records, and
 * entries are stored, ZLC2 or RLE0. Create opens an archive and reads its index; with a null or
 * empty path it reads loose files directly instead. Open finds one entry by its name hash and
 * name, and Read, Seek and GetFilePosition act on that open entry until Close or Delete. The
 * fixture keeps the traces in `m_traces` and checks them with `Traced`; paths are relative to a
 * scratch folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FpkTestUtil.h"
#include "Strings.h"
#include "engine/ByteWriter.h"
#include "engine/CFPK.h"
#include "engine/Cp932Literal.h"
#include "engine/FpkFormat.h"
#include "tools/lib/FpkWriter.h"

using tools::FpkEntryKind;
using tools::FpkLayout;
using tools::FpkOptions;
using tools::FpkWriter;

namespace {

class CFPKTest : public ScratchFolderTest {
protected:
    // Writes raw bytes for archives built by hand, which FpkWriter would not produce.
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Reads the open entry to its end in pieces of `piece` bytes.
    static std::vector<uint8_t> ReadAll(CFPK& fpk, int piece) {
        // Reading stops at the first Read that returns 0 or less, so a short last piece is kept
        // and the loop ends at the entry's end.
        std::vector<uint8_t> out;
        std::vector<uint8_t> buf(static_cast<size_t>(piece));
        for (;;) {
            int n = fpk.Read(buf.data(), piece);
            if (n <= 0) break;
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        return out;
    }
    static std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
};

struct LayoutCase {
    const char* label;
    FpkOptions options;
};

// The fields are layout, scrambled index, long records, and key, as the labels show:
// `scrambled272` sets both flags.
const LayoutCase kLayouts[] = {
    {"old", {FpkLayout::Old, false, false, 0}},
    {"plain36", {FpkLayout::New, false, false, 0x12345678}},
    {"plain272", {FpkLayout::New, false, true, 0x12345678}},
    {"scrambled36", {FpkLayout::New, true, false, 0x9E3779B9}},
    {"scrambled272", {FpkLayout::New, true, true, 0xA5A5F00F}},
};

// Every kind is packed in every layout by the round-trip test.
const FpkEntryKind kKinds[] = {FpkEntryKind::Stored, FpkEntryKind::Zlc2, FpkEntryKind::Rle0Raw,
                               FpkEntryKind::Rle0Runs};

}  // namespace

TEST(FpkHash, FollowsTheNameRules) {
    // Letters count as capitals and are weighted by position: 'A' + 2 × 'B' + 3 × 'C' = 65 + 132 +
    // 201 = 398, for "abc" as for "ABC".
    EXPECT_EQ(fpk::HashName("abc"), 398);
    EXPECT_EQ(fpk::HashName("ABC"), 398);
    EXPECT_EQ(fpk::HashName(""), 0);
    // Bytes above 0x7F count as negative; a lower-case trail byte counts as its capital.
    EXPECT_EQ(fpk::HashName("\x83\x61"), static_cast<uint16_t>(-0x7D * 1 + 0x41 * 2));
    EXPECT_EQ(fpk::HashName("\x83\x61"), fpk::HashName("\x83\x41"));
    // Only the first 23 bytes are summed; whatever follows the 24th byte is cut.
    std::string name(23, 'A');
    EXPECT_EQ(fpk::HashName(name + "x"), fpk::HashName(name));
    EXPECT_EQ(fpk::HashName(name + "xyz"), fpk::HashName(name + "Q"));
    EXPECT_NE(fpk::HashName(name.substr(0, 22) + "B"), fpk::HashName(name));
}

// Every layout with every kind of entry reads back the bytes that were packed, whole and in
// pieces of 1 byte, and small, large and empty-ish entries alike.
TEST_F(CFPKTest, RoundTripsEveryLayoutAndKind) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.label);
        FpkWriter writer(layout.options);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
        int n = 0;
        for (FpkEntryKind kind : kKinds) {
            for (size_t size : {size_t{1}, size_t{70}, size_t{200000}}) {
                std::string name = "dir\\file" + std::to_string(n) + ".bin";
                std::vector<uint8_t> data = SampleBytes(size, static_cast<uint32_t>(n++));
                writer.Add(name, data, kind);
                expected.emplace_back(name, data);
            }
        }
        ASSERT_TRUE(writer.WriteTo("test.fpk"));
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("test.fpk"));
        EXPECT_EQ(fpk.GetEntryCount(), static_cast<int>(expected.size()));
        for (const auto& [name, data] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fpk.Open(name.c_str()));
            EXPECT_EQ(fpk.GetFileSize(), static_cast<int>(data.size()));
            EXPECT_EQ(ReadAll(fpk, 100000), data);
            ASSERT_TRUE(fpk.Open(name.c_str()));
            // Small entries are reread one byte at a time. Large ones use 4093-byte pieces, which
            // do not divide 200000, so the last piece is partial.
            if (data.size() < 100)
                EXPECT_EQ(ReadAll(fpk, 1), data);
            else
                EXPECT_EQ(ReadAll(fpk, 4093), data);
            fpk.Close();
        }
    }
}

TEST_F(CFPKTest, FindsNamesWithoutCaseAndWithEitherSeparator) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.label);
        FpkWriter writer(layout.options);
        writer.Add("BG\\TITLE.KG", std::string_view("title"));
        writer.Add("first", std::string_view("one"));
        // The names match without case, so "First" finds the entry added first.
        writer.Add("FIRST", std::string_view("two"));  // same name: the lower index wins
        // Double-byte names: a lower-case trail byte is not folded when names are compared.
        writer.Add("\x83\x61.txt", std::string_view("lower trail"));
        writer.Add("\x83\x41.txt", std::string_view("upper trail"));
        ASSERT_TRUE(writer.WriteTo("names.fpk"));
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("names.fpk"));
        auto content = [&](const char* name) {
            if (!fpk.Open(name)) return std::string("<none>");
            std::vector<uint8_t> b = ReadAll(fpk, 64);
            return std::string(b.begin(), b.end());
        };
        EXPECT_EQ(content("bg/title.kg"), "title");
        EXPECT_EQ(content("Bg\\Title.Kg"), "title");
        EXPECT_EQ(content("First"), "one");
        EXPECT_EQ(content("\x83\x61.TXT"), "lower trail");
        EXPECT_EQ(content("\x83\x41.txt"), "upper trail");
        EXPECT_EQ(content("bg/title"), "<none>");
        // A 300-byte name is longer than any stored name and is simply not found.
        EXPECT_EQ(content(std::string(300, 'a').c_str()), "<none>");
        EXPECT_TRUE(Traced(
            "警告：CFPK::_SearchFile 指定のファイルは存在しない [bg/title] (names.fpk)\n"_sj));
        EXPECT_TRUE(
            Traced("失敗：CFPK::Open 指定のファイルを開けない [bg/title] (names.fpk)\n"_sj));
    }
}

// A large sorted index: every name is found, whichever path of the search reaches it, and
// names of equal hash are told apart.
TEST_F(CFPKTest, SearchesLargeSortedIndexes) {
    // Three thousand entries in a scrambled new-layout index make the lookup cover a large sorted
    // index.
    FpkWriter writer({FpkLayout::New, true, false, 0x01020304});
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        writer.Add(std::string("e").append(std::to_string(i)), std::to_string(i));
    // Two names of equal hash: 'A' + 2 * 'D' == 'C' + 2 * 'C'.
    writer.Add("AD", std::string_view("AD"));
    writer.Add("CC", std::string_view("CC"));
    ASSERT_EQ(fpk::HashName("AD"), fpk::HashName("CC"));
    ASSERT_TRUE(writer.WriteTo("big.fpk"));
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("big.fpk"));
    char buf[16];
    for (int i = 0; i < count; ++i) {
        // Names are opened in capitals ("E0".."E2999") although they were added in lower case.
        std::string name = std::string("E").append(std::to_string(i));
        ASSERT_TRUE(fpk.Open(name.c_str())) << name;
        int n = fpk.Read(buf, sizeof buf);
        ASSERT_EQ(std::string(buf, static_cast<size_t>(n)), std::to_string(i));
    }
    for (const char* name : {"ad", "cc"}) {
        ASSERT_TRUE(fpk.Open(name));
        int n = fpk.Read(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
                  std::string(name == std::string("ad") ? "AD" : "CC"));
    }
    // One past the last name added is not found.
    EXPECT_FALSE(fpk.Open("e3000"));
}

// An index flagged as sorted that is not in hash order still finds its names through the
// linear fallback; a scrambled index is searched by its stored hashes, so an entry whose stored
// hash is not its name's is never found.
TEST_F(CFPKTest, FallsBackToScanningAnUnorderedSortedIndex) {
    // This hand-built archive has a header word of the scrambled bit and a count of 5. Five
    // one-byte entries hold each name's first letter, then the index, then a trailer of the key
    // and the index offset.
    const uint32_t key = 0x0BADF00D;
    ByteWriter w;
    const char* names[] = {"zzz", "abc", "mmm", "b", "wrong"};
    w.U32LE(fpk::kScrambledBit | 5);
    std::vector<uint32_t> offsets;
    for (const char* n : names) {
        offsets.push_back(static_cast<uint32_t>(w.Size()));
        w.Bytes(n, 1);
    }
    const auto indexAt = static_cast<uint32_t>(w.Size());
    ByteWriter index;
    // Each record is 36 bytes: offset, size 1, a 24-byte name, the hash and the stored flag. The
    // hashes in name order are 540, 398, 462 and 66, which is not sorted.
    for (size_t i = 0; i < 5; ++i) {
        index.U32LE(offsets[i]);
        index.U32LE(1);
        index.FixedString(names[i], 24);
        index.U16LE(i == 4 ? 0x1234 : fpk::HashName(names[i]));
        index.U16LE(fpk::kFlagStored);
    }
    // The index is scrambled by XOR-ing each 4-byte word with the key, low byte first.
    for (size_t p = 0; p < index.Size(); p += 4)
        for (int b = 0; b < 4; ++b) index.Bytes()[p + b] ^= static_cast<uint8_t>(key >> (8 * b));
    w.Bytes(index.Bytes().data(), index.Size());
    w.U32LE(key);
    w.U32LE(indexAt);
    WriteBytes("unordered.fpk", w.Bytes());
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("unordered.fpk"));
    for (const char* n : {"zzz", "abc", "mmm", "b"}) {
        ASSERT_TRUE(fpk.Open(n)) << n;
        char c = 0;
        EXPECT_EQ(fpk.Read(&c, 1), 1);
        EXPECT_EQ(c, n[0]);
    }
    // "wrong" carries the stored hash 0x1234 instead of its own name hash, so it is never found.
    EXPECT_FALSE(fpk.Open("wrong"));
}

TEST_F(CFPKTest, ReadsAndSeeksStoredEntries) {
    std::vector<uint8_t> data = SampleBytes(150000, 7);
    FpkWriter writer;
    writer.Add("data.bin", data);
    writer.AddRaw("empty.bin", {}, fpk::kFlagStored);
    ASSERT_TRUE(writer.WriteTo("stored.fpk"));
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("stored.fpk"));
    // A stored entry of size 0 does not open, and the failed Open leaves the file size at 0.
    EXPECT_FALSE(fpk.Open("empty.bin"));  // stored size 0 cannot be opened
    EXPECT_EQ(fpk.GetFileSize(), 0);

    ASSERT_TRUE(fpk.Open("data.bin"));
    EXPECT_EQ(fpk.GetFilePosition(), 0);
    std::vector<uint8_t> buf(200000);
    ASSERT_EQ(fpk.Read(buf.data(), 70000), 70000);
    EXPECT_EQ(fpk.GetFilePosition(), 70000);
    // Origin 0 is the start, 1 the current position and 2 the end: 70000 - 69990 puts the position
    // at byte 10.
    EXPECT_TRUE(fpk.Seek(1, -69990));
    ASSERT_EQ(fpk.Read(buf.data(), 5), 5);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 5, data.begin() + 10));
    // 100 bytes before the end is position 149900, so asking for 1000 bytes gives only 100.
    EXPECT_TRUE(fpk.Seek(2, -100));
    EXPECT_EQ(fpk.Read(buf.data(), 1000), 100);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, data.end() - 100));
    EXPECT_TRUE(fpk.Seek(2, 0));
    EXPECT_EQ(fpk.Read(buf.data(), 10), 0);
    EXPECT_EQ(fpk.GetFilePosition(), 150000);
    // Seeking past the end or before the start fails, and so does any origin above 2; both cases
    // leave a trace.
    EXPECT_FALSE(fpk.Seek(2, 1));
    EXPECT_FALSE(fpk.Seek(0, -1));
    EXPECT_FALSE(fpk.Seek(3, 0));
    EXPECT_TRUE(Traced("警告：CFPK::Seek 範囲外へのシーク (stored.fpk)\n"_sj));
    EXPECT_TRUE(Traced("警告：CFPK::Seek 不正なパラメータ 3 (stored.fpk)\n"_sj));
    EXPECT_TRUE(fpk.Seek(0, 100000));
    EXPECT_EQ(fpk.Read(buf.data(), 200000), 50000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 50000, data.begin() + 100000));
    // The position is at the end here (100000 + 50000), so nothing is read.
    EXPECT_EQ(fpk.Read(nullptr, 10), 0);
}

TEST_F(CFPKTest, ReadsAndSeeksZlc2Entries) {
    std::vector<uint8_t> data = SampleBytes(300000, 11);
    FpkWriter writer;
    writer.Add("packed.bin", data, FpkEntryKind::Zlc2);
    writer.Add("after.bin", std::string_view("trailing bytes the stream must not reach"));
    ASSERT_TRUE(writer.WriteTo("zlc.fpk"));
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("zlc.fpk"));
    ASSERT_TRUE(fpk.Open("packed.bin"));
    EXPECT_EQ(fpk.GetFileSize(), 300000);
    // A ZLC2 entry reports its position as -1.
    EXPECT_EQ(fpk.GetFilePosition(), -1);
    std::vector<uint8_t> buf(400000);
    EXPECT_TRUE(fpk.Seek(1, 5000));
    ASSERT_EQ(fpk.Read(buf.data(), 100), 100);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, data.begin() + 5000));
    EXPECT_TRUE(fpk.Seek(1, 0));
    EXPECT_TRUE(fpk.Seek(0, 0));
    // Reading stops at the unpacked size, whatever follows the stream.
    ASSERT_EQ(fpk.Read(buf.data(), 400000), 300000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
    EXPECT_EQ(fpk.Read(buf.data(), 10), 0);
    EXPECT_TRUE(fpk.Seek(0, 299990));
    EXPECT_EQ(fpk.Read(buf.data(), 100), 10);
    // For ZLC2 entries, a position past the unpacked size fails, origin 2 fails, and a negative
    // offset fails.
    EXPECT_FALSE(fpk.Seek(0, 300001));
    EXPECT_FALSE(fpk.Seek(2, 0));
    EXPECT_FALSE(fpk.Seek(1, -1));
    EXPECT_FALSE(fpk.Seek(3, 0));
    // A negative offset is out of range whatever the origin.
    m_traces.clear();
    EXPECT_FALSE(fpk.Seek(2, -1));
    EXPECT_EQ(m_traces, Strings("警告：CFPK::Seek 範囲外へのシーク (zlc.fpk)\n"_sj));
    // Seeking back from the end to 123456 still reads the right byte.
    EXPECT_TRUE(fpk.Seek(0, 123456));
    ASSERT_EQ(fpk.Read(buf.data(), 1), 1);
    EXPECT_EQ(buf[0], data[123456]);
}

// Hand-made ZLC2 streams for the window rules.
TEST_F(CFPKTest, Zlc2ReferencesReachIntoTheZeroedWindow) {
    // An entry is "ZLC2", the unpacked size, and then the stream. In the stream, each flag byte
    // governs the next eight items, high bit first, and a set bit marks a reference. A reference
    // is two bytes: a distance, where 0 means 4096, and a length in the low nibble of the second
    // byte plus 3.
    struct Case {
        const char* label;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // Distance 4096 (b1 = 0, high nibble 0) at the start copies zeros.
        {"distance 4096", {0x80, 0x00, 0x02, 0x00}, std::vector<uint8_t>(5, 0)},
        // A literal, then distance 1 length 18 repeats it.
        {"distance 1", {0x40, 'x', 0x01, 0x0F, 0x00}, std::vector<uint8_t>(19, 'x')},
        // A reference that overlaps the bytes it writes: "ab" then distance 2 length 4.
        {"overlap", {0x20, 'a', 'b', 0x02, 0x01, 0x00}, Bytes("ababab")},
        // Nine items: the second group's flag byte follows the first eight.
        {"two groups",
         {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x80, 0x08, 0x00},
         Bytes("12345678123")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ByteWriter entry;
        entry.Bytes("ZLC2", 4);
        entry.U32LE(static_cast<uint32_t>(c.expected.size()));
        entry.Bytes(c.stream.data(), c.stream.size());
        FpkWriter writer;
        writer.AddRaw("z", entry.Bytes(), 0);
        ASSERT_TRUE(writer.WriteTo("z.fpk"));
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("z.fpk"));
        ASSERT_TRUE(fpk.Open("z"));
        // Reading in 7-byte pieces makes the reads split references.
        EXPECT_EQ(ReadAll(fpk, 7), c.expected);
    }
}

TEST_F(CFPKTest, DecodesRle0Operations) {
    std::vector<uint8_t> literal64 = SampleBytes(64, 3);
    // An entry is "RLE0", a word not checked here, the packed size, the unpacked size, the method,
    // another unchecked word, and then the packed data.
    struct Case {
        const char* label;
        uint32_t method;
        std::vector<uint8_t> packed;
        std::vector<uint8_t> expected;
        uint32_t unpackedSize;
        bool opens;
    };
    std::vector<uint8_t> lit = {0x00};
    lit.insert(lit.end(), literal64.begin(), literal64.end());
    std::vector<uint8_t> abc195;
    for (int i = 0; i < 65; ++i) abc195.insert(abc195.end(), {'a', 'b', 'c'});
    std::vector<uint8_t> xy8;
    for (int i = 0; i < 4; ++i) xy8.insert(xy8.end(), {'x', 'y'});
    // The top two bits of an op byte choose literals, a repeated byte, a repeated pair, or a
    // repeated three-byte unit; the labels give the counts each op produces.
    const Case cases[] = {
        {"0x00 copies 64 literals", 3, lit, literal64, 64, true},
        {"0x40 writes 65 copies", 3, {0x40, 'v'}, std::vector<uint8_t>(65, 'v'), 65, true},
        {"0x83 writes a pair 4 times", 3, {0x83, 'x', 'y'}, xy8, 8, true},
        {"0xC0 writes 195 bytes", 3, {0xC0, 'a', 'b', 'c'}, abc195, 195, true},
        {"stops at the unpacked size", 3, {0x02, 'p', 'q', 0x41, 'z'}, Bytes("pq"), 2, true},
        {"packed size 0", 3, {}, {}, 0, true},
        {"packed ends early", 3, {0x01, 'k'}, {'k', 0, 0}, 3, true},
        {"method 1", 1, Bytes("stored!"), Bytes("stored"), 6, true},
        {"method 1 too short", 1, Bytes("abc"), {}, 6, false},
        {"method 2", 2, Bytes("abc"), {}, 3, false},
        {"literal past the packed data", 3, {0x05, 'a'}, {}, 5, false},
        {"repeat past the unpacked size", 3, {0x41, 'a'}, {}, 1, false},
        {"unit past the packed data", 3, {0xC1, 'a', 'b'}, {}, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ByteWriter entry;
        entry.Bytes("RLE0", 4);
        entry.U32LE(0xDEADBEEF);
        entry.U32LE(static_cast<uint32_t>(c.packed.size()));
        entry.U32LE(c.unpackedSize);
        entry.U32LE(c.method);
        entry.U32LE(0xDEADBEEF);
        entry.Bytes(c.packed.data(), c.packed.size());
        FpkWriter writer;
        writer.AddRaw("r", entry.Bytes(), 0);  // flags 0: the magic decides
        ASSERT_TRUE(writer.WriteTo("r.fpk"));
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("r.fpk"));
        ASSERT_EQ(fpk.Open("r"), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(fpk.GetFileSize(), static_cast<int>(c.unpackedSize));
        EXPECT_EQ(ReadAll(fpk, 50), c.expected);
        EXPECT_EQ(fpk.GetFilePosition(), static_cast<int>(c.unpackedSize));
        // Seeking to the start works for RLE0 entries, but seeking past the end and origin 3 do
        // not.
        EXPECT_TRUE(fpk.Seek(0, 0));
        EXPECT_FALSE(fpk.Seek(2, 1));
        EXPECT_FALSE(fpk.Seek(3, 0));
    }
}

// A declared unpacked size is a claim: one that the packed data cannot give is refused before
// anything is allocated for it; the largest it can give still opens. The entries are the last
// bytes of old-layout archives, so that a ZLC2 stream has nothing behind it.
TEST_F(CFPKTest, RefusesUnpackedSizesThePackedDataCannotGive) {
    // Builds an RLE0 entry with zeros in the two unchecked words.
    auto rle0 = [](uint32_t method, std::vector<uint8_t> packed, uint32_t unpacked) {
        ByteWriter entry;
        entry.Bytes("RLE0", 4);
        entry.U32LE(0);
        entry.U32LE(static_cast<uint32_t>(packed.size()));
        entry.U32LE(unpacked);
        entry.U32LE(method);
        entry.U32LE(0);
        entry.Bytes(packed.data(), packed.size());
        return entry.Bytes();
    };
    auto zlc2 = [](std::vector<uint8_t> stream, uint32_t unpacked) {
        ByteWriter entry;
        entry.Bytes("ZLC2", 4);
        entry.U32LE(unpacked);
        entry.Bytes(stream.data(), stream.size());
        return entry.Bytes();
    };
    // 7 × 195 = 1365 bytes is all these 31 bytes can give, far below the claimed size.
    std::vector<uint8_t> runs31;  // seven runs of 195 bytes and three bytes that give nothing
    for (int i = 0; i < 7; ++i) runs31.insert(runs31.end(), {0xC0, 'a', 'b', 'c'});
    runs31.insert(runs31.end(), {0x01, 0x02, 0x03});
    // A flag byte and eight references of 18 bytes each.
    std::vector<uint8_t> group = {0xFF};
    for (int i = 0; i < 8; ++i) group.insert(group.end(), {0x00, 0x0F});
    struct Case {
        const char* label;
        std::vector<uint8_t> entry;
        bool opens;
    } cases[] = {
        {"runs: 195 from four bytes", rle0(3, {0xC0, 'a', 'b', 'c'}, 195), true},
        {"runs: 196 from four bytes", rle0(3, {0xC0, 'a', 'b', 'c'}, 196), false},
        {"runs: 31 bytes that claim 2 GB", rle0(3, runs31, 0x7788553A), false},
        {"runs: 65 from a repeat", rle0(3, {0x40, 'v'}, 65), true},
        {"runs: 66 from a repeat", rle0(3, {0x40, 'v'}, 66), false},
        {"stored: all it holds", rle0(1, Bytes("abc"), 3), true},
        {"stored: more than it holds", rle0(1, Bytes("abc"), 0x7788553A), false},
        {"zlc2: 144 from one group", zlc2(group, 144), true},
        {"zlc2: 145 from one group", zlc2(group, 145), false},
        {"zlc2: 17 bytes that claim 2 GB", zlc2(group, 0x7FFFFFFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // In the old layout the entry ends the file, so nothing follows the stream.
        FpkWriter writer({FpkLayout::Old, false, false, 0});
        writer.AddRaw("e", c.entry, 0);
        ASSERT_TRUE(writer.WriteTo("e.fpk"));
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("e.fpk"));
        EXPECT_EQ(fpk.Open("e"), c.opens);
        if (c.opens) {
            // A refused-or-accepted check alone would miss a short read, so the read length is
            // also compared with the file size.
            EXPECT_EQ(ReadAll(fpk, 1000).size(), static_cast<size_t>(fpk.GetFileSize()));
        }
    }
}

// The index flags decide the kind in a scrambled index; flags without a kind let the magic
// decide.
TEST_F(CFPKTest, FlagsAndMagicDecideTheKind) {
    std::vector<uint8_t> zlcLooking = Bytes("ZLC2 but really stored");
    std::vector<uint8_t> rle =
        tools::EncodeFpkEntry(Bytes("runs of bytes"), FpkEntryKind::Rle0Runs);
    std::vector<uint8_t> zlc = tools::EncodeFpkEntry(Bytes("compressed text"), FpkEntryKind::Zlc2);
    FpkWriter writer({FpkLayout::New, true, false, 77});
    // The stored flag wins over data that begins with the ZLC2 magic.
    writer.AddRaw("stored", zlcLooking, fpk::kFlagStored);
    writer.AddRaw("rle-by-magic", rle, 0);
    writer.AddRaw("zlc-by-magic", zlc, 0x00F4);  // kind 4 with meaningless high bits
    // With the ZLC2 kind in its low bits, the flag decides even when the high bits are all set.
    writer.AddRaw("zlc-by-flag", zlc, fpk::kFlagZlc2 | 0xFFF0);
    ASSERT_TRUE(writer.WriteTo("kinds.fpk"));
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("kinds.fpk"));
    const std::pair<const char*, std::string> expected[] = {
        {"stored", "ZLC2 but really stored"},
        {"rle-by-magic", "runs of bytes"},
        {"zlc-by-magic", "compressed text"},
        {"zlc-by-flag", "compressed text"},
    };
    for (const auto& [name, text] : expected) {
        ASSERT_TRUE(fpk.Open(name)) << name;
        std::vector<uint8_t> b = ReadAll(fpk, 100);
        EXPECT_EQ(std::string(b.begin(), b.end()), text) << name;
    }
}

TEST_F(CFPKTest, HeaderWordSelectsTheLayout) {
    // 0x01000000: a new layout with no entries; the index offset may point anywhere valid.
    ByteWriter empty;
    // Twelve bytes: the header word, then a trailer of key 0 and index offset 4.
    empty.U32LE(0x01000000);
    empty.U32LE(0);
    empty.U32LE(4);
    WriteBytes("empty.fpk", empty.Bytes());
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("empty.fpk"));
    EXPECT_EQ(fpk.GetEntryCount(), 0);
    EXPECT_FALSE(fpk.Open("anything"));
    // Delete releases the empty archive so the same object can open another.
    fpk.Delete();
    // 0x00FFFFFF: an old layout whose 16,777,215 records the file cannot hold.
    ByteWriter huge;
    // With the new-layout bit clear, this word is an old-layout count of 16,777,215, and 64 bytes
    // cannot hold that many records.
    huge.U32LE(0x00FFFFFF);
    huge.Zeros(64);
    WriteBytes("huge.fpk", huge.Bytes());
    EXPECT_FALSE(fpk.Create("huge.fpk"));
    EXPECT_TRUE(Traced("失敗：CFPK::Create オープンに失敗 (huge.fpk)\n"_sj));
}

// Damaged archives fail where they are damaged and never read outside the file.
TEST_F(CFPKTest, RefusesDamagedArchives) {
    FpkWriter good;
    good.Add("a", std::string_view("alpha"));
    std::vector<uint8_t> bytes = good.Build();
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    // Copies the good archive and overwrites one little-endian word at the given offset.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const Case createFails[] = {
        {"no header word", {0x01, 0x00}},
        {"new layout shorter than its trailer", {0x00, 0x00, 0x00, 0x01, 0x00}},
        {"index offset past the end", patched(bytes.size() - 4, 0x7FFFFFF0)},
        {"count past the file", patched(0, fpk::kNewLayoutBit | 500)},
        {"old count past the file", patched(0, 2)},
    };
    for (const Case& c : createFails) {
        SCOPED_TRACE(c.label);
        WriteBytes("bad.fpk", c.bytes);
        CFPK fpk;
        EXPECT_FALSE(fpk.Create("bad.fpk"));
        // After a failed Create, the entry count is 0.
        EXPECT_EQ(fpk.GetEntryCount(), 0);
    }
    CFPK missing;
    EXPECT_FALSE(missing.Create("missing.fpk"));

    // Entries that point outside the file.
    const size_t record = bytes.size() - 8 - 36;
    const Case openFails[] = {
        {"offset past the end", patched(record, 0x7FFFFFF0)},
        {"size past the end", patched(record + 4, 1000)},
        {"size above 2 GB", patched(record + 4, 0x80000000)},
    };
    for (const Case& c : openFails) {
        SCOPED_TRACE(c.label);
        WriteBytes("bad.fpk", c.bytes);
        CFPK fpk;
        ASSERT_TRUE(fpk.Create("bad.fpk"));
        EXPECT_FALSE(fpk.Open("a"));
        // After a failed Open there is no open entry, and Read returns 0.
        EXPECT_EQ(fpk.Read(nullptr, 0), 0);
    }

    // A ZLC2 stream cut short: the read ends where the data ends.
    std::vector<uint8_t> data = SampleBytes(5000, 5);
    std::vector<uint8_t> zlc = tools::EncodeFpkEntry(data, FpkEntryKind::Zlc2);
    zlc.resize(zlc.size() / 2);
    ByteWriter cut;
    // In the old layout, a count of 1 and one 32-byte record (offset, size, 24-byte name) put the
    // data at offset 36.
    cut.U32LE(1);
    cut.U32LE(36);
    cut.U32LE(static_cast<uint32_t>(zlc.size()));
    cut.FixedString("cut", 24);
    cut.Bytes(zlc.data(), zlc.size());
    WriteBytes("cut.fpk", cut.Bytes());
    CFPK fpk;
    ASSERT_TRUE(fpk.Create("cut.fpk"));
    ASSERT_TRUE(fpk.Open("cut"));
    std::vector<uint8_t> out = ReadAll(fpk, 1000);
    // Decoding stops where the cut data ends, with fewer bytes than the source. The first half of
    // what was read still matches the source.
    EXPECT_LT(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2),
                           data.begin()));
    // An RLE0 header cut off by the end of the file.
    ByteWriter shortRle;
    shortRle.U32LE(1);
    shortRle.U32LE(36);
    // The entry claims 10 bytes, but only 12 follow, and the 24-byte RLE0 header cannot be read
    // from them, so Open fails.
    shortRle.U32LE(10);
    shortRle.FixedString("r", 24);
    shortRle.Bytes("RLE0", 4);
    shortRle.U32LE(0);
    shortRle.U32LE(100);
    WriteBytes("short.fpk", shortRle.Bytes());
    ASSERT_TRUE(fpk.Create("short.fpk"));
    EXPECT_FALSE(fpk.Open("r"));
}

TEST_F(CFPKTest, DescribesEntriesWithinBounds) {
    FpkWriter writer({FpkLayout::New, true, true, 5});
    std::string longName = "folder\\a_name_longer_than_twenty_four_bytes.txt";
    writer.Add(longName, std::string_view("long"), FpkEntryKind::Stored);
    ASSERT_TRUE(writer.WriteTo("info.fpk"));
    CFPK fpk;
    // GetEntryInfo returns null before Create and for any index outside 0 to count - 1.
    EXPECT_EQ(fpk.GetEntryInfo(0), nullptr);
    ASSERT_TRUE(fpk.Create("info.fpk"));
    EXPECT_EQ(fpk.GetEntryInfo(-1), nullptr);
    EXPECT_EQ(fpk.GetEntryInfo(1), nullptr);
    const CFPK::_FILE_INFO* info = fpk.GetEntryInfo(0);
    ASSERT_NE(info, nullptr);
    // The data starts right after the 4-byte header word, at offset 4.
    EXPECT_EQ(info->offset, 4u);
    EXPECT_EQ(info->size, 4u);
    // The record's 24-byte name field holds only the first 24 bytes of the long name.
    EXPECT_EQ(std::string(info->name, 24), longName.substr(0, 24));
    EXPECT_EQ(info->hash, fpk::HashName(longName));
    EXPECT_EQ(info->flags, 0);
    // The long record keeps the whole name.
    EXPECT_TRUE(fpk.Open("FOLDER/A_NAME_LONGER_THAN_TWENTY_FOUR_BYTES.TXT"));
}

TEST_F(CFPKTest, DirectAccessReadsLooseFiles) {
    std::filesystem::create_directories("Sub");
    WriteBytes("Sub/Loose.TXT", Bytes("loose file"));
    WriteBytes("empty.txt", {});
    // A null path and an empty path both switch to direct access, with no index and no entries.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        CFPK fpk;
        ASSERT_TRUE(fpk.Create(path));
        EXPECT_EQ(fpk.GetEntryCount(), 0);
        EXPECT_EQ(fpk.GetEntryInfo(0), nullptr);
        // The loose file is found despite the differences in case and separator.
        ASSERT_TRUE(fpk.Open("sub\\loose.txt"));
        EXPECT_EQ(fpk.GetFileSize(), 10);
        // 10 bytes with the position at 6 leave 4 to read.
        EXPECT_TRUE(fpk.Seek(0, 6));
        EXPECT_EQ(fpk.GetFilePosition(), 6);
        char buf[16];
        ASSERT_EQ(fpk.Read(buf, sizeof buf), 4);
        EXPECT_EQ(std::string(buf, 4), "file");
        EXPECT_FALSE(fpk.Seek(3, 0));
        EXPECT_TRUE(
            Traced("失敗：CFPK::Seek シーク失敗 [sub\\loose.txt] (直接アクセスモード)\n"_sj));
        // Opening a second file without closing the first warns but succeeds. A loose file of 0
        // bytes opens, unlike an empty stored entry.
        ASSERT_TRUE(fpk.Open("empty.txt"));  // a loose file may be empty
        EXPECT_TRUE(
            Traced("警告：CFPK::Open Close(sub\\loose.txt)してからOpenしろ [empty.txt] "
                   "(直接アクセスモード)\n"_sj));
        EXPECT_EQ(fpk.GetFileSize(), 0);
        fpk.Close();
        // A failed Open leaves nothing open, so the next Read returns 0 and traces.
        EXPECT_FALSE(fpk.Open("missing.txt"));
        EXPECT_EQ(fpk.Read(buf, 1), 0);
        EXPECT_TRUE(
            Traced("失敗：CFPK::Read ファイルがオープンされていない (直接アクセスモード)\n"_sj));
    }
}

TEST_F(CFPKTest, TracesTheLifeOfAnEntry) {
    FpkWriter writer;
    writer.Add("one.txt", std::string_view("1"));
    ASSERT_TRUE(writer.WriteTo("life.fpk"));
    CFPK fpk;
    char c;
    // Before Create, every call fails with a trace that shows an empty archive name.
    EXPECT_EQ(fpk.Read(&c, 1), 0);
    EXPECT_FALSE(fpk.Seek(0, 0));
    EXPECT_EQ(fpk.GetFilePosition(), -1);
    EXPECT_FALSE(fpk.Open("one.txt"));
    fpk.Delete();  // nothing held: nothing happens
    ASSERT_TRUE(fpk.Create("life.fpk"));
    ASSERT_TRUE(fpk.Open("one.txt"));
    fpk.Close();
    ASSERT_TRUE(fpk.Open("one.txt"));
    fpk.Delete();  // the open entry is closed first
    EXPECT_EQ(fpk.GetFileSize(), 0);
    EXPECT_EQ(fpk.Read(&c, 1), 0);
    EXPECT_EQ(fpk.GetEntryCount(), 0);
    // The full trace order shows that Delete warns about the entry still open, closes it, and then
    // releases the archive.
    EXPECT_EQ(
        m_traces,
        Strings("失敗：CFPK::Read ファイルがオープンされていない ()\n"_sj,
                "失敗：CFPK::Seek ファイルがオープンされていない ()\n"_sj,
                "失敗：CFPK::GetFilePosition ファイルがオープンされていない ()\n"_sj,
                "失敗：CFPK::Open 指定のファイルを開けない [one.txt] ()\n"_sj,
                "情報：CFPK::Create 成功 (life.fpk)\n"_sj,
                "情報：CFPK::Open ファイルをオープンした [one.txt] (life.fpk)\n"_sj,
                "情報：CFPK::Close ファイルをクローズ [one.txt] (life.fpk)\n"_sj,
                "情報：CFPK::Open ファイルをオープンした [one.txt] (life.fpk)\n"_sj,
                "警告：CFPK::Delete クローズされていないファイルがある [one.txt] (life.fpk)\n"_sj,
                "情報：CFPK::Close ファイルをクローズ [one.txt] (life.fpk)\n"_sj,
                "情報：CFPK::Delete 破棄 (life.fpk)\n"_sj,
                "失敗：CFPK::Read ファイルがオープンされていない ()\n"_sj));
}
