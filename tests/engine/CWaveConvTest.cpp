/*
 * Tests the converter that decodes compressed WAVE data (MS ADPCM, IMA ADPCM and MP3) to 16-bit
 * PCM. Each test encodes a generated sine with the tool encoders, wraps it in a WaveDescriptor and
 * checks the ConvertedWave result. The checks cover its format fields, its length in frames and
 * its RMS level, and how it behaves on unsupported formats, damaged data and mono frames under a
 * stereo header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/CWaveConv.h"
#include "tools/lib/AudioEncode.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

// from and to are sample indices into little-endian 16-bit data, so sample k sits at byte 2k. The
// loop also stops at the end of the buffer, and an empty range returns 0 instead of dividing by
// zero.
double Rms(const std::vector<uint8_t>& pcm, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from * 2; i + 1 < pcm.size() && i < to * 2; i += 2, ++n) {
        double s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        sum += s * s;
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace

TEST(CWaveConvTest, DecodesCompressedDataToTheRightLengthAndLevel) {
    const uint32_t rate = 44100;
    const struct {
        uint16_t tag;
        uint16_t channels;
        // 4 * 1152 allows four MPEG Layer III frames of 1152 samples of padding or codec delay.
        uint32_t extraFrames;  // at most this many frames more than the source
    } cases[] = {
        {WAVE_FORMAT_ADPCM, 1, 2048},          {WAVE_FORMAT_ADPCM, 2, 2048},
        {WAVE_FORMAT_IMA_ADPCM, 1, 2048},      {WAVE_FORMAT_IMA_ADPCM, 2, 2048},
        {WAVE_FORMAT_MPEGLAYER3, 1, 4 * 1152}, {WAVE_FORMAT_MPEGLAYER3, 2, 4 * 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " channels " << c.channels);
        // One second, 44100 frames, of a 1000 Hz sine with amplitude 16000.
        auto pcm = MakeSine16(rate, c.channels, rate, 1000.0, 16000);
        WaveFormat format;
        std::vector<uint8_t> data;
        ASSERT_TRUE(EncodeWaveData(c.tag, rate, c.channels, pcm, format, data));
        WaveDescriptor input{&format, static_cast<uint32_t>(data.size()), data.data()};
        ConvertedWave out;
        ASSERT_TRUE(CWaveConv().Convert(&out, &input));
        EXPECT_EQ(out.format.wfx.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(out.format.wfx.nChannels, c.channels);
        EXPECT_EQ(out.format.wfx.nSamplesPerSec, rate);
        EXPECT_EQ(out.format.wfx.wBitsPerSample, 16);
        // For stereo this is 44100 * 2 * 2 = 176400 bytes per second.
        EXPECT_EQ(out.format.wfx.nAvgBytesPerSec, rate * 2 * c.channels);
        EXPECT_EQ(out.bytes, out.data.size());
        const uint32_t frames = out.bytes / (2u * c.channels);
        EXPECT_GE(frames, rate);
        EXPECT_LE(frames, rate + c.extraFrames);
        // A full-scale sine of amplitude 16000 has an RMS of 11314.
        const size_t mid = static_cast<size_t>(rate / 4) * c.channels;
        EXPECT_NEAR(Rms(out.data, mid, mid * 3), 16000 / std::sqrt(2.0), 600);
    }
}

TEST(CWaveConvTest, FailsWithoutACodecAndSurvivesDamagedData) {
    CWaveConv conv;
    // A tag with no installed driver gives a null driver.
    EXPECT_EQ(conv.FindDriver(0x0161), nullptr);
    HACMDRIVER ima = conv.FindDriver(WAVE_FORMAT_IMA_ADPCM);
    ASSERT_NE(ima, nullptr);
    // The caller closes a handle that FindDriver returns.
    acmDriverClose(ima, 0);

    std::vector<uint8_t> junk(5000);
    // Deterministic junk bytes, so failures repeat from run to run.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
    WaveFormat wma = MakePcmFormat(44100, 2, 16);
    wma.wfx.wFormatTag = 0x0161;
    WaveFormat pcm = MakePcmFormat(44100, 2, 16);
    WaveFormat badBlock;
    auto sine = MakeSine16(44100, 1, 4000, 500.0, 8000);
    std::vector<uint8_t> data;
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_ADPCM, 44100, 1, sine, badBlock, data));
    badBlock.wfx.nBlockAlign = 0;
    WaveFormat mp3;
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_MPEGLAYER3, 44100, 1, sine, mp3, data));
    WaveFormat fiveChannels = mp3;
    fiveChannels.wfx.nChannels = 5;
    ConvertedWave out;
    // An unknown tag, plain PCM, a zero block alignment and a five-channel header all make Convert
    // fail, and each failure leaves out.bytes at 0.
    for (const WaveFormat* f : {&wma, &pcm, &badBlock, &fiveChannels}) {
        WaveDescriptor input{f, static_cast<uint32_t>(junk.size()), junk.data()};
        EXPECT_FALSE(conv.Convert(&out, &input));
        EXPECT_EQ(out.bytes, 0u);
    }
    // Damaged MP3 data and cut ADPCM blocks decode what they can without failing the caller.
    WaveDescriptor junkMp3{&mp3, static_cast<uint32_t>(junk.size()), junk.data()};
    // The return value is not checked; the call only has to return.
    conv.Convert(&out, &junkMp3);
    WaveFormat ms;
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_ADPCM, 44100, 1, sine, ms, data));
    // One whole ADPCM block plus 100 bytes of the next. Convert still succeeds and gives a whole
    // number of 16-bit samples.
    WaveDescriptor cut{&ms, ms.wfx.nBlockAlign + 100u, data.data()};
    ASSERT_TRUE(conv.Convert(&out, &cut));
    EXPECT_GT(out.bytes, 0u);
    EXPECT_EQ(out.bytes % 2, 0u);
}

// MP3 data encoded as mono but declared stereo decodes to each mono sample written to both
// channels, so the output has twice as many bytes.
TEST(CWaveConvTest, MonoFramesInAStereoFileFillBothChannels) {
    const uint32_t rate = 22050;
    auto sine = MakeSine16(rate, 1, rate / 2, 700.0, 12000);
    WaveFormat mono;
    std::vector<uint8_t> data;
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_MPEGLAYER3, rate, 1, sine, mono, data));
    WaveFormat stereo = mono;
    stereo.wfx.nChannels = 2;
    WaveDescriptor monoInput{&mono, static_cast<uint32_t>(data.size()), data.data()};
    WaveDescriptor stereoInput{&stereo, static_cast<uint32_t>(data.size()), data.data()};
    ConvertedWave expected, out;
    ASSERT_TRUE(CWaveConv().Convert(&expected, &monoInput));
    ASSERT_TRUE(CWaveConv().Convert(&out, &stereoInput));
    EXPECT_EQ(out.format.wfx.nChannels, 2);
    ASSERT_EQ(out.bytes, expected.bytes * 2);
    for (size_t i = 0; i + 1 < expected.data.size(); i += 2)
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(&out.data[i * 2 + c * 2], &expected.data[i], 2), 0)
                << "sample " << i / 2 << " channel " << c;
}
