/*
 * Checks that ScanRiffWave finds the format and data chunks of a WAVE file through a
 * MemoryRiffSource. Each byte layout is run twice, once reading the data and once not. Cat joins
 * byte runs, and Words writes four-character words with an optional little-endian size after them.
 * Every broken input must give false in both modes.
 */
#include <gtest/gtest.h>

#include "engine/ByteWriter.h"
#include "engine/RiffScanner.h"
#include "tools/lib/WavWriter.h"

namespace {

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Words(std::initializer_list<const char*> ids, uint32_t size = 0) {
    ByteWriter w;
    for (const char* id : ids) w.FixedString(id, 4);
    // A size of 0 writes no size word at all.
    if (size) w.U32LE(size);
    return w.Bytes();
}

}  // namespace

TEST(RiffScannerTest, FindsFormatAndDataInEveryLayout) {
    const auto fmt = platform::MakePcmFormat(22050, 1, 16);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> odd = {9, 9, 9};
    const auto plain = WavWriter::Make(fmt, data);
    ByteWriter avi;  // another RIFF form before the WAVE form
    avi.FixedString("RIFF", 4);
    avi.U32LE(8);
    avi.FixedString("AVI ", 4);
    avi.U32LE(0xDEADBEEF);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // The offset of the data bytes from the start of the whole input. For plain it is 44: 12
        // RIFF header bytes, 24 for the fmt chunk and 8 for the data header. "odd chunk" gives 12
        // + 11 for LIST + 24 + 8 = 55, with no pad byte. The 16-byte AVI form before plain gives
        // 60.
        int32_t dataOffset;
    } cases[] = {
        {"fmt then data", plain, 44},
        {"data then fmt", WavWriter().Data(data).Format(fmt).Build(), 20},
        {"odd chunk, no pad", WavWriter().Chunk("LIST", odd).Format(fmt).Data(data).Build(), 55},
        {"words before RIFF", Cat({Words({"junk", "abcd"}), plain}), 52},
        {"other form first", Cat({avi.Bytes(), plain}), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool readData : {true, false}) {
            MemoryRiffSource source(c.bytes);
            RiffWave wave;
            ASSERT_TRUE(ScanRiffWave(source, readData, wave));
            EXPECT_EQ(wave.format.size(), 16u);
            EXPECT_EQ(wave.dataOffset, c.dataOffset);
            EXPECT_EQ(wave.dataSize, 6);
            // Without readData, the data stays empty while its offset and size are still filled
            // in.
            EXPECT_EQ(wave.data, readData ? data : std::vector<uint8_t>{});
        }
    }
}

TEST(RiffScannerTest, FailsCleanlyOnMissingOrCutChunks) {
    const auto fmt = platform::MakePcmFormat(22050, 1, 16);
    const std::vector<uint8_t> data(100, 7);
    const auto plain = WavWriter::Make(fmt, data);
    ByteWriter huge;
    huge.FixedString("RIFF", 4);
    huge.U32LE(100);
    huge.FixedString("WAVE", 4);
    huge.FixedString("fmt ", 4);
    // The fmt chunk claims a size far past the 100-byte form.
    huge.U32LE(0xFFFFFFF0);
    ByteWriter bigForm;
    bigForm.FixedString("RIFF", 4);
    // The form type is "WAVX" rather than "WAVE", with a very large size.
    bigForm.U32LE(0x7FFFFFFF);
    bigForm.FixedString("WAVX", 4);
    const std::vector<uint8_t> cases[] = {
        {},
        Words({"RIFF"}),
        WavWriter().Format(fmt).Build(),
        WavWriter().Data(data).Build(),
        std::vector<uint8_t>(plain.begin(), plain.end() - 1),
        std::vector<uint8_t>(plain.begin(), plain.begin() + 30),
        huge.Bytes(),
        bigForm.Bytes(),
        Words({"RIFX", "WAVE", "fmt "}),
    };
    int index = 0;
    for (const auto& bytes : cases) {
        SCOPED_TRACE(index++);
        for (bool readData : {true, false}) {
            MemoryRiffSource source(bytes);
            RiffWave wave;
            EXPECT_FALSE(ScanRiffWave(source, readData, wave));
        }
    }
}
