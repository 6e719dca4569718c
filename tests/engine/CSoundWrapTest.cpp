/*
 * Tests the channel that picks an Ogg or a WAV playback object by the archive entry's extension.
 * SetUp builds one Vorbis stream and one 16-bit WAV image from generated samples and packs them
 * into a scratch archive. The entry names differ in case, storage kind and extension, and one is a
 * WAV image stored as broken.ogg. Each test opens entries, checks which of m_ogg, m_wav and
 * m_active are set, and compares the captured device output with the source samples.
 */
#include "SoundTestSupport.h"
#include "engine/CSoundWrap.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

class CSoundWrapTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        m_wavPcm = MakeRamp16(2, 20000);
        // The expected Ogg samples come from decoding the encoded stream rather than from the sine
        // itself, because Vorbis is lossy.
        auto ogg = EncodeOggVorbis(48000, 2, MakeSine16(48000, 2, 30000, 440.0, 9000));
        m_oggPcm = Samples(DecodeOgg(ogg));
        auto wav = WavWriter::Make(MakePcmFormat(48000, 2, 16), m_wavPcm);
        tools::FpkWriter fpk;
        fpk.Add("bgm01.ogg", ogg);
        fpk.Add("BGM02.OGG", ogg);
        fpk.Add("bgm03.Ogg", ogg);
        // Only this entry uses the Zlc2 storage kind, so the loop test below plays data the
        // archive reader must unpack and restart.
        fpk.Add("se01.wav", wav, tools::FpkEntryKind::Zlc2);
        fpk.Add("se02", wav);
        // The inner ".ogg" must not count, so only the last extension decides which object is
        // used.
        fpk.Add("sub\\se03.ogg.wav", wav);
        // Holds WAV bytes under an Ogg name, so the Ogg loader is chosen and then fails.
        fpk.Add("broken.ogg", wav);
        m_archive = (m_dir / "bgm.fpk").string();
        ASSERT_TRUE(fpk.WriteTo(m_archive));
    }
    std::string m_archive;
    std::vector<uint8_t> m_wavPcm;
    std::vector<int32_t> m_oggPcm;
};

}  // namespace

TEST_F(CSoundWrapTest, ChoosesTheObjectByTheEntryExtension) {
    const struct {
        const char* entry;
        bool ogg;
    } cases[] = {
        {"bgm01.ogg", true}, {"BGM02.OGG", true}, {"bgm03.Ogg", true},
        {"se01.wav", false}, {"se02", false},     {"sub\\se03.ogg.wav", false},
    };
    CSoundWrap channel;
    // With nothing opened, the queries return false and Stop is still callable.
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_FALSE(channel.PlayLoop());
    channel.Stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(channel.Open(&m_device, c.entry, m_archive.c_str()));
        // Exactly one of the two objects exists after each open, and m_active points at it.
        // Extension case does not matter, and a name without an extension gets the WAV object.
        EXPECT_EQ(channel.m_ogg != nullptr, c.ogg);
        EXPECT_EQ(channel.m_wav != nullptr, !c.ogg);
        EXPECT_EQ(channel.m_active,
                  c.ogg ? static_cast<CDSBObj*>(channel.m_ogg.get()) : channel.m_wav.get());
    }
    // A failed load leaves the empty object in place.
    EXPECT_FALSE(channel.Open(&m_device, "broken.ogg", m_archive.c_str()));
    // The object made for the failed load stays, but it has no buffer.
    ASSERT_NE(channel.m_ogg, nullptr);
    EXPECT_EQ(channel.m_active, channel.m_ogg.get());
    EXPECT_EQ(channel.m_active->GetBuffer(), nullptr);
    // A missing entry also fails, yet the WAV object for its extension is still created.
    EXPECT_FALSE(channel.Open(&m_device, "missing.wav", m_archive.c_str()));
    EXPECT_NE(channel.m_wav, nullptr);
    // ReleaseObjects clears the active pointer together with the objects.
    channel.ReleaseObjects();
    EXPECT_EQ(channel.m_active, nullptr);
    EXPECT_EQ(channel.m_wav, nullptr);
}

TEST_F(CSoundWrapTest, PlaysFromTheArchiveAndOpeningAgainStopsTheOldSound) {
    CSoundWrap channel;
    // A packed entry streams and loops through the reader's restarts.
    ASSERT_TRUE(channel.Open(&m_device, "se01.wav", m_archive.c_str()));
    ASSERT_TRUE(channel.PlayLoop());
    WaitForStreamThreads(1);
    auto out = Capture(50000);
    auto expected = Samples(m_wavPcm);
    // Each output sample is compared with the source at its index modulo the source length, so
    // every loop restart must continue exactly at the first sample.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i % expected.size()]) << i;
    EXPECT_TRUE(channel.IsPlaying());

    // The WAV object is released, not left playing beside the new one.
    WithClock([&] { ASSERT_TRUE(channel.Open(&m_device, "bgm01.ogg", m_archive.c_str())); });
    // Opening the Ogg entry dropped the WAV object instead of keeping it beside the new one.
    EXPECT_EQ(channel.m_wav, nullptr);
    ASSERT_NE(channel.m_ogg, nullptr);
    EXPECT_EQ(channel.m_active, channel.m_ogg.get());
    // Open only loads the sound; it does not start playback.
    EXPECT_FALSE(channel.IsPlaying());
    ASSERT_TRUE(channel.m_active->Play());
    WaitForStreamThreads(1);
    out = Capture(40000);
    // The output starts with the decoded Ogg samples. Because Play does not loop, everything after
    // them must be silence.
    EXPECT_TRUE(std::equal(m_oggPcm.begin(), m_oggPcm.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, m_oggPcm.size(), out.size()));
    WithClock([&] { channel.Stop(); });
    EXPECT_FALSE(channel.IsPlaying());
}
