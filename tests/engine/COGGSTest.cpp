/*
 * Encodes a sine tone to Ogg Vorbis and decodes it with DecodeOgg as the reference. It then loads
 * the file through COGGS, which decodes it whole into one buffer, and compares what the mixer
 * captures. Damaged or foreign files must either fail, with no buffer and a Play that does
 * nothing, or load with a buffer.
 */
#include "SoundTestSupport.h"
#include "engine/COGGS.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

class COGGSTest : public SoundTest {};

}  // namespace

TEST_F(COGGSTest, DecodesTheWholeFileIntoOneBuffer) {
    // 30,000 mono frames at 48,000 Hz.
    auto pcm = MakeSine16(48000, 1, 30000, 523.0, 12000);
    auto ogg = EncodeOggVorbis(48000, 1, pcm);
    auto decoded = Samples(DecodeOgg(ogg));
    std::string path = Write("voice.ogg", ogg);
    COGGS voice;
    ASSERT_TRUE(voice.Load(&m_device, path.c_str(), nullptr));
    // The buffer holds 16-bit samples, so its size is two bytes per decoded sample.
    EXPECT_EQ(voice.GetBuffer()->GetSize(), decoded.size() * 2);
    ASSERT_TRUE(voice.Play());
    EXPECT_TRUE(voice.IsPlaying());
    // Capturing 31,000 frames runs past the 30,000-frame sound, so playback reaches its end.
    auto out = Capture(31000);
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Mono output lands on both stereo channels, at indices i × 2 and i × 2 + 1.
        ASSERT_EQ(out[i * 2], decoded[i]) << i;
        ASSERT_EQ(out[i * 2 + 1], decoded[i]) << i;
    }
    EXPECT_FALSE(voice.IsPlaying());
    ASSERT_TRUE(voice.Rewind(0));
    ASSERT_TRUE(voice.PlayLoop());
    // This runs past the sound's length, yet looping keeps it playing.
    Capture(40000);
    EXPECT_TRUE(voice.IsPlaying());
    voice.Stop();
    EXPECT_FALSE(voice.IsPlaying());
}

TEST_F(COGGSTest, DamagedFilesFailCleanly) {
    auto pcm = MakeSine16(22050, 2, 5000, 523.0, 12000);
    auto ogg = EncodeOggVorbis(22050, 2, pcm);
    auto wav = WavWriter::Make(MakePcmFormat(22050, 2, 16), pcm);
    // The cases are an empty file, two cut-off Ogg files and a WAV file named ".ogg".
    const std::vector<uint8_t> cases[] = {
        {},
        std::vector<uint8_t>(ogg.begin(), ogg.begin() + 58),
        std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 2),
        wav,
    };
    int index = 0;
    for (const auto& bytes : cases) {
        SCOPED_TRACE(index);
        std::string path = Write(std::string("v").append(std::to_string(index++)) + ".ogg", bytes);
        COGGS voice;
        if (voice.Load(&m_device, path.c_str(), nullptr)) {
            // A cut file may open with the length its last page gives.
            ASSERT_NE(voice.GetBuffer(), nullptr);
        } else {
            EXPECT_EQ(voice.GetBuffer(), nullptr);
            EXPECT_TRUE(voice.Play());  // nothing loaded: nothing to do
            EXPECT_FALSE(voice.IsPlaying());
        }
    }
}
