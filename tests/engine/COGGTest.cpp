#include <cmath>

#include "SoundTestSupport.h"
#include "engine/CDSBSObj.h"
#include "engine/COGG.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kHalfFrames = kRate / 2;

class COGGTest : public SoundTest {
protected:
    // An Ogg file of `seconds` and what libvorbisfile decodes from it.
    std::string MakeOgg(double seconds, const char* name = "music.ogg") {
        auto pcm = MakeSine16(kRate, 2, static_cast<uint32_t>(kRate * seconds), 330.0, 9000);
        auto ogg = EncodeOggVorbis(kRate, 2, pcm);
        m_decoded = Samples(DecodeOgg(ogg));
        return Write(name, ogg);
    }
    // Where `what` starts in `in` at or after `from`, or npos.
    static size_t Find(const std::vector<int32_t>& in, const std::vector<int32_t>& what,
                       size_t from, size_t length) {
        for (size_t i = from; i + length <= in.size(); ++i)
            if (std::equal(what.begin(), what.begin() + length, in.begin() + i)) return i;
        return std::string::npos;
    }
    std::vector<int32_t> m_decoded;
};

}  // namespace

TEST_F(COGGTest, StreamsExactlyWhatTheDecoderGivesAndEnds) {
    // Longer than the ring (3 s), so decoding wraps it several times.
    std::string path = MakeOgg(4.3);
    COGG music;
    ASSERT_TRUE(music.Load(&m_device, path.c_str(), nullptr));
    EXPECT_EQ(music.GetBuffer()->GetSize(), kRate * 4);
    ASSERT_TRUE(music.Play());
    WaitForStreamThreads(1);
    EXPECT_TRUE(music.IsPlaying());
    auto out = Capture(static_cast<uint32_t>(kRate * 6.5));
    ASSERT_GE(out.size(), m_decoded.size());
    EXPECT_TRUE(std::equal(m_decoded.begin(), m_decoded.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, m_decoded.size(), out.size()));
    // Not playing soon after the last data half.
    EXPECT_FALSE(music.IsPlaying());

    // Play on an ended stream does not seek: it does not start again and soon ends. PlayLoop
    // starts again from the first sample.
    ASSERT_TRUE(music.Play());
    WaitForStreamThreads(1);
    out = Capture(kRate * 2);
    EXPECT_FALSE(std::equal(m_decoded.begin(), m_decoded.begin() + 1000, out.begin()));
    EXPECT_FALSE(music.IsPlaying());
    ASSERT_TRUE(music.PlayLoop());
    WaitForStreamThreads(1);
    out = Capture(kRate);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_decoded.begin()));
    WithClock([&] { music.Stop(); });
}

TEST_F(COGGTest, LoopingRestartsAtTheFirstSampleAfterTheRestOfThePart) {
    std::string path = MakeOgg(1.7);
    COGG music;
    ASSERT_TRUE(music.Load(&m_device, path.c_str(), nullptr));
    ASSERT_TRUE(music.PlayLoop());
    WaitForStreamThreads(1);
    EXPECT_FALSE(music.Rewind(0));  // refused while running
    auto out = Capture(kRate * 9);
    ASSERT_TRUE(std::equal(m_decoded.begin(), m_decoded.end(), out.begin()));
    // The stream restarts at its first sample after silence of at most one decode part
    // (at most five halves).
    const size_t probe = 4000;
    size_t again = Find(out, m_decoded, m_decoded.size(), probe);
    ASSERT_NE(again, std::string::npos);
    EXPECT_TRUE(AllZero(out, m_decoded.size(), again));
    EXPECT_LE(again - m_decoded.size(), size_t{5} * kHalfFrames * 2);
    size_t third = Find(out, m_decoded, again + m_decoded.size(), probe);
    ASSERT_NE(third, std::string::npos);
    EXPECT_TRUE(std::equal(m_decoded.begin(), m_decoded.end(), out.begin() + again));
    EXPECT_TRUE(music.IsPlaying());

    // Stopped, Rewind(5) behaves as Rewind(0): play starts at the beginning again.
    WithClock([&] { music.Stop(); });
    EXPECT_FALSE(music.IsPlaying());
    ASSERT_TRUE(music.Rewind(5));
    ASSERT_TRUE(music.Play());
    WaitForStreamThreads(1);
    out = Capture(kRate);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_decoded.begin()));
    WithClock([&] { music.Release(); });
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_FALSE(music.Play());
}

TEST_F(COGGTest, SeveralStreamsPlayTogether) {
    std::string a = MakeOgg(2.2, "a.ogg");
    auto decodedA = m_decoded;
    std::string b = MakeOgg(1.1, "b.ogg");
    auto decodedB = m_decoded;
    auto pcm = MakeRamp16(2, 30000);
    std::string w = Write("c.wav", WavWriter::Make(MakePcmFormat(kRate, 2, 16), pcm));
    {
        auto first = std::make_unique<COGG>();
        COGG second;
        CDSBSObj third;
        ASSERT_TRUE(first->Load(&m_device, a.c_str(), nullptr));
        ASSERT_TRUE(second.Load(&m_device, b.c_str(), nullptr));
        ASSERT_TRUE(third.Load(&m_device, w.c_str(), nullptr));
        // Only the first plays aloud: the others are silent and checked by their end.
        second.SetVolume(DSBVOLUME_MIN);
        third.SetVolume(DSBVOLUME_MIN);
        ASSERT_TRUE(first->Play());
        ASSERT_TRUE(second.Play());
        ASSERT_TRUE(third.Play());
        WaitForStreamThreads(3);
        auto out = Capture(kRate * 3 + kRate / 2);
        EXPECT_TRUE(std::equal(decodedA.begin(), decodedA.end(), out.begin()));
        EXPECT_FALSE(second.IsPlaying());
        EXPECT_FALSE(third.IsPlaying());
        // Destroying one stream keeps the read lock of the others.
        first.reset();
        ASSERT_TRUE(second.Rewind(0));
        second.SetVolume(0);
        ASSERT_TRUE(second.Play());
        WaitForStreamThreads(1);
        out = Capture(kRate);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), decodedB.begin()));
        WithClock([&] { second.Stop(); });
    }
    // The last one gone, a new stream creates the lock again.
    COGG again;
    EXPECT_TRUE(again.Load(&m_device, a.c_str(), nullptr));
}

// At 11,025 Hz half a second of stereo is 22,050 bytes, not a whole number of 4-byte frames:
// the halves are cut to 22,048 bytes. Otherwise a half would end inside a frame, whose bytes the
// decoder cannot give, and the stream would stop there as if the file had ended.
TEST_F(COGGTest, HalvesOfWholeFramesAtAnOddRate) {
    constexpr uint32_t kOddRate = 11025;
    const std::string path =
        Write("odd.ogg", EncodeOggVorbis(kOddRate, 2,
                                         MakeSine16(kOddRate, 2, kOddRate * 4, 330.0,
                                                    9000)));  // 4 s, past the ring
    COGG music;
    ASSERT_TRUE(music.Load(&m_device, path.c_str(), nullptr));
    EXPECT_EQ(music.GetBuffer()->GetSize(), 2u * 22048);
    ASSERT_TRUE(music.Play());
    WaitForStreamThreads(1);
    constexpr uint32_t kMixRate = IDirectSound::kMixRate;
    const std::vector<int32_t> out = Capture(kMixRate * 9 / 2);
    // Each tenth of a second of the four is heard; half a second after them, silence.
    constexpr uint32_t kWindow = kMixRate / 10;
    for (uint32_t start = 0; start + kWindow <= kMixRate * 4; start += kWindow) {
        double energy = 0.0;
        for (uint32_t i = 2 * start; i < 2 * (start + kWindow); ++i)
            energy += double(out[i]) * out[i];
        EXPECT_GT(energy, 1e9) << "at frame " << start;
    }
    EXPECT_TRUE(AllZero(out, 2 * (kMixRate * 17 / 4), out.size()));
    EXPECT_FALSE(music.IsPlaying());
}

TEST_F(COGGTest, DamagedFilesFailToLoad) {
    auto pcm = MakeSine16(kRate, 1, kRate / 4, 440.0, 8000);
    auto ogg = EncodeOggVorbis(kRate, 1, pcm);
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    auto flipped = ogg;
    for (size_t i = 0; i < 200; ++i) flipped[i * 7 % flipped.size()] ^= 0x5A;
    const std::vector<uint8_t> cases[] = {
        {},
        std::vector<uint8_t>(ogg.begin(), ogg.begin() + 40),
        std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 3),
        garbage,
        flipped,
    };
    int index = 0;
    for (const auto& bytes : cases) {
        SCOPED_TRACE(index);
        std::string path = Write("bad" + std::to_string(index++) + ".ogg", bytes);
        COGG music;
        if (music.Load(&m_device, path.c_str(), nullptr)) {
            // A cut stream may still open: it plays what it holds and ends.
            ASSERT_TRUE(music.Play());
            WaitForStreamThreads(1);
            Capture(kRate * 4);
            EXPECT_FALSE(music.IsPlaying());
        } else {
            EXPECT_EQ(music.GetBuffer(), nullptr);
            EXPECT_FALSE(music.Play());
        }
    }
    COGG missing;
    EXPECT_FALSE(missing.Load(&m_device, (m_dir / "none.ogg").c_str(), nullptr));
}
