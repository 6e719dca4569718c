/*
 * Tests CDSBSObj, which streams a WAV file through a sound buffer of two 8192-byte chunks instead
 * of loading it whole. While one half plays, a stream thread refills the other. At the end of the
 * data it plays two silent halves and then stops; when looping, it continues at the data start.
 * The tests cover several cases: a file smaller than one chunk plays without a thread, chunks in
 * any order are read, bad files fail, and IMA ADPCM is decoded chunk by chunk into the same
 * samples as a whole-file conversion. `WithClock` wraps Stop and Release because they wait for the
 * thread.
 */
#include "SoundTestSupport.h"
#include "engine/CDSBSObj.h"
#include "engine/CWaveConv.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"
#include "tools/lib/AudioEncode.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

// 48 kHz plays at the mixer's rate, so the output repeats the file sample for sample.
constexpr uint32_t kRate = 48000;
// 8192 bytes divided by 4 bytes per frame gives 2048 frames per chunk.
constexpr uint32_t kChunkFrames = 8192 / 4;  // one chunk of 16-bit stereo

class CDSBSObjTest : public SoundTest {
protected:
    // Keeps the generated PCM in m_pcm so each test can compare the captured output with the
    // file's samples.
    std::string RampWav(uint32_t frames) {
        m_pcm = MakeRamp16(2, frames);
        return Write("ramp.wav", WavWriter::Make(MakePcmFormat(kRate, 2, 16), m_pcm));
    }
    std::vector<uint8_t> m_pcm;
};

}  // namespace

TEST_F(CDSBSObjTest, StreamsTheWholeFileThenTwoSilentHalvesAndStops) {
    // 5 × 2048 + 700 = 10940 frames: five whole chunks and a partial sixth, so the end of the data
    // falls inside a chunk.
    const uint32_t frames = kChunkFrames * 5 + 700;
    std::string path = RampWav(frames);
    CDSBSObj sound;
    ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
    EXPECT_FALSE(sound.IsPlaying());
    // The buffer always holds two chunks (16384 bytes), however long a file of several chunks is.
    EXPECT_EQ(sound.GetBuffer()->GetSize(), 2 * 8192u);
    ASSERT_TRUE(sound.Play());
    // Capturing starts only after one stream thread has been seen, so the refills keep pace with
    // the capture.
    WaitForStreamThreads(1);
    EXPECT_TRUE(sound.IsPlaying());

    // The extra five chunks of capture cover the partial chunk and the two silent halves that must
    // play before the stream stops.
    auto out = Capture(frames + kChunkFrames * 5);
    auto expected = Samples(m_pcm);
    ASSERT_GE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, expected.size(), out.size()));
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(sound.IsStopped());

    // Rewind makes a stopped stream play from the start again; Rewind(5) is refused.
    EXPECT_FALSE(sound.Rewind(5));
    ASSERT_TRUE(sound.Rewind(0));
    ASSERT_TRUE(sound.Play());
    WaitForStreamThreads(1);
    // After Rewind(0), the first three chunks of output match the start of the file again.
    out = Capture(kChunkFrames * 3);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    // Release, like Stop, waits for the stream thread, so it runs while the clock is driven.
    WithClock([&] { sound.Release(); });
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(CDSBSObjTest, LoopingContinuesAtTheDataStartWithoutSilence) {
    // Data that is not a whole number of chunks: the loop point falls inside a chunk.
    const uint32_t frames = kChunkFrames * 2 + 333;
    std::string path = RampWav(frames);
    CDSBSObj sound;
    ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
    ASSERT_TRUE(sound.PlayLoop());
    WaitForStreamThreads(1);
    // Three passes plus 100 frames: each sample must equal the file sample at its index modulo the
    // file length, so any gap at the loop point fails.
    auto out = Capture(frames * 3 + 100);
    auto expected = Samples(m_pcm);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i % expected.size()]) << i;
    EXPECT_TRUE(sound.IsPlaying());

    // Stop waits for the thread, which stops at the device's next notification.
    WithClock([&] { sound.Stop(); });
    EXPECT_FALSE(sound.IsPlaying());
    // Starting from 1 makes sure the 0 comes from GetStatus.
    uint32_t status = 1;
    sound.GetBuffer()->GetStatus(&status);
    EXPECT_EQ(status, 0u);
}

TEST_F(CDSBSObjTest, AFileOfOneChunkPlaysWithoutAThread) {
    // 1000 frames are 4000 bytes, less than one chunk.
    const uint32_t frames = 1000;
    std::string path = RampWav(frames);
    CDSBSObj sound;
    ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
    // A short file gets a buffer sized to itself: two halves of 4000 bytes, 8000 bytes in all,
    // instead of two 8192-byte chunks.
    EXPECT_EQ(sound.GetBuffer()->GetSize(), frames * 4 * 2);
    // For this one-chunk file, Rewind(0) is refused before playing.
    EXPECT_FALSE(sound.Rewind(0));
    ASSERT_TRUE(sound.Play());
    EXPECT_EQ(BlockedWaiterCount(), 0);
    // 1900 frames covers the file and 900 frames of the 1000-frame silent half, so the sound is
    // still playing. The next 200 frames pass the end of that half, and playback stops.
    auto out = Capture(frames + 900);
    auto expected = Samples(m_pcm);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(sound.IsPlaying());  // the silent second half still plays
    Capture(200);
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(CDSBSObjTest, ReadsChunksInAnyOrderAndFailsOnBadFiles) {
    // 9000 mono frames, written with their chunks in an unusual order.
    auto pcm = MakeRamp16(1, 9000);
    auto fmt = MakePcmFormat(kRate, 1, 16);
    // The LIST payload is 5 bytes, an odd size, with no pad byte after it.
    std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'x'};
    // "data" first, a "LIST" chunk of odd size (no pad byte follows) before "fmt ".
    std::string good =
        Write("rev.wav", WavWriter().Data(pcm).Chunk("LIST", list).Format(fmt).Build());
    CDSBSObj sound;
    ASSERT_TRUE(sound.Load(&m_device, good.c_str(), nullptr));
    ASSERT_TRUE(sound.Play());
    WaitForStreamThreads(1);
    auto out = Capture(4000);
    // The mixer output is stereo, so frame 3000 of the output starts at sample 2 × 3000 and must
    // carry mono sample 3000.
    EXPECT_EQ(out[2 * 3000], Samples(pcm)[3000]);
    WithClock([&] { sound.Stop(); });

    auto noAvg = fmt;
    noAvg.wfx.nAvgBytesPerSec = 0;
    auto unknownCodec = fmt;
    unknownCodec.wfx.wFormatTag = 0x0161;  // WMA: no codec here
    auto whole = WavWriter::Make(fmt, pcm);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"nofmt.wav", WavWriter().Data(pcm).Build()},
        {"nodata.wav", WavWriter().Format(fmt).Build()},
        {"noavg.wav", WavWriter::Make(noAvg, pcm)},
        {"codec.wav", WavWriter::Make(unknownCodec, pcm)},
        {"cut.wav", std::vector<uint8_t>(whole.begin(), whole.begin() + 30)},
        {"empty.wav", {}},
    };
    std::string traces;
    TraceSink old = SetTraceSink([&](const std::string& t) { traces += t; });
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        std::string path = Write(c.name, c.bytes);
        // The same object was loaded successfully above, yet each failed Load leaves it with no
        // buffer, so Play fails too.
        EXPECT_FALSE(sound.Load(&m_device, path.c_str(), nullptr));
        EXPECT_FALSE(sound.Play());
        EXPECT_FALSE(sound.IsPlaying());
        EXPECT_EQ(sound.GetBuffer(), nullptr);
    }
    // A path that does not exist fails the same way.
    EXPECT_FALSE(sound.Load(&m_device, (m_dir / "missing.wav").c_str(), nullptr));
    SetTraceSink(old);
    // Only the presence of the Load failure trace is checked, not how many times it appears.
    EXPECT_NE(traces.find("失敗：CDSBSObj::Load ファイルの読み込みに失敗した("_sj),
              std::string::npos);
}

TEST_F(CDSBSObjTest, CompressedFilesAreConvertedChunkByChunk) {
    auto pcm = MakeSine16(kRate, 2, kRate, 440.0, 12000);
    WaveFormat format;
    std::vector<uint8_t> data;
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_IMA_ADPCM, kRate, 2, pcm, format, data));
    std::string path = Write("ima.wav", WavWriter::Make(format, data));

    // The whole file converted at once is what the stream must deliver: IMA ADPCM blocks
    // decode on their own, so chunks of whole blocks give the same samples.
    ConvertedWave whole;
    WaveDescriptor source{&format, static_cast<uint32_t>(data.size()), data.data()};
    ASSERT_TRUE(CWaveConv().Convert(&whole, &source));

    CDSBSObj sound;
    ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
    // A chunk is 8192 bytes rounded down to whole ADPCM blocks, so no block is split between two
    // reads.
    const uint32_t chunk = 8192 - 8192 % format.wfx.nBlockAlign;
    // A stereo IMA block has an 8-byte header, one byte per frame after it, and one more frame in
    // the header. A 2048-byte block, for example, gives 2041 frames.
    const uint32_t blockFrames = (format.wfx.nBlockAlign - 8) + 1;  // 4-bit stereo IMA blocks
    // The buffer holds two chunks of decoded PCM: blocks per chunk × frames per block × 4 bytes
    // per 16-bit stereo frame.
    EXPECT_EQ(sound.GetBuffer()->GetSize(), 2 * (chunk / format.wfx.nBlockAlign) * blockFrames * 4);
    ASSERT_TRUE(sound.Play());
    WaitForStreamThreads(1);
    auto out = Capture(2 * kRate);
    auto expected = Samples(whole.data);
    ASSERT_GE(out.size(), expected.size());
    size_t mismatches = 0;
    // Counting mismatches reports how many samples differ, instead of stopping at the first one.
    for (size_t i = 0; i < expected.size(); ++i) mismatches += out[i] != expected[i];
    EXPECT_EQ(mismatches, 0u);
    EXPECT_FALSE(sound.IsPlaying());
}
