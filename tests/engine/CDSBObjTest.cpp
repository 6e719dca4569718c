/*
 * Tests CDSBObj, which loads a whole WAV file into one sound buffer on a CDSObj device and plays
 * it once or looping. The SoundTest fixture supplies the open device `m_device`, `Write` for test
 * files and `Capture`, which runs the mixer for a number of frames and returns the interleaved
 * 16-bit output. Tests check three things in turn: the device setup and its primary format,
 * playback with volume, pan and frequency controls, and loading. Loading converts compressed files
 * to 16-bit PCM and refuses malformed ones with a trace.
 */
#include "SoundTestSupport.h"
#include "engine/CDSBObj.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"
#include "tools/lib/AudioEncode.h"
#include "tools/lib/WavWriter.h"

using namespace platform;

namespace {

class CDSBObjTest : public SoundTest {};

}  // namespace

TEST_F(CDSBObjTest, TheDeviceOpensWithItsPrimaryFormat) {
    std::string traces;
    // SetTraceSink returns the sink it replaces, so the old one can be put back once the device
    // has traced its primary format.
    TraceSink old = SetTraceSink([&](const std::string& t) { traces += t; });
    CDSObj device;
    ASSERT_TRUE(device.Create(nullptr, true));
    SetTraceSink(old);
    EXPECT_EQ(traces, "情報：プライマリバッファフォーマット [48000 Hz / 16Bit / Stereo]\n"_sj);
    EXPECT_EQ(device.GetPrimaryFormat().nSamplesPerSec, 48000u);
    // A buffer with a null format takes the primary format.
    CDSBObj sound;
    // The size 4800 is in bytes; a null format makes the buffer copy the device's primary format,
    // so the 48 kHz stereo device gives two channels.
    ASSERT_TRUE(device.CreateSoundBuffer(&sound, nullptr, 4800));
    WAVEFORMATEX f;
    sound.GetBuffer()->GetFormat(f);
    EXPECT_EQ(f.nChannels, 2);
    // Every control is offered; the mixer has no hardware voices.
    EXPECT_EQ(sound.GetBuffer()->GetFlags() & (DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                               DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCHARDWARE),
              DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY);
    // After the device is released it reports not created, and both ways of making a buffer on it
    // fail.
    sound.Release();
    device.Release();
    EXPECT_FALSE(device.IsCreated());
    EXPECT_FALSE(device.CreateSoundBuffer(&sound, nullptr, 4800));
    EXPECT_FALSE(sound.Load(&device, "x.wav", nullptr));
}

TEST_F(CDSBObjTest, PlaysTheWholeFileOnceOrLoopingWithItsControls) {
    // 3000 stereo 16-bit frames make 12000 bytes of PCM, which is exactly the buffer size expected
    // once the file is loaded.
    auto pcm = MakeRamp16(2, 3000);
    std::string path = Write("se.wav", WavWriter::Make(MakePcmFormat(48000, 2, 16), pcm));
    CDSBObj sound;
    EXPECT_FALSE(sound.IsPlaying());
    // Play on an empty object reports success, while Rewind on it fails.
    EXPECT_TRUE(sound.Play());  // nothing loaded: nothing to do
    EXPECT_FALSE(sound.Rewind(0));
    ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
    EXPECT_EQ(sound.GetBuffer()->GetSize(), pcm.size());
    ASSERT_TRUE(sound.Play());
    EXPECT_TRUE(sound.IsPlaying());
    // Capturing 500 frames past the 3000-frame file shows that one-shot play stops by itself and
    // leaves silence after the data.
    auto out = Capture(3500);
    auto expected = Samples(pcm);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, expected.size(), out.size()));
    EXPECT_FALSE(sound.IsPlaying());

    ASSERT_TRUE(sound.SetVolume(-2000));
    ASSERT_TRUE(sound.SetPan(DSBPAN_RIGHT));
    ASSERT_TRUE(sound.SetFrequency(96000));
    ASSERT_TRUE(sound.PlayLoop());
    // At 96000 Hz on the 48 kHz mixer, each output frame advances two source frames, so output
    // frame 1500 is the first frame of the second pass.
    out = Capture(3000);  // two passes at double speed
    // Full right pan leaves the left channel silent. A volume of -2000 is -20 dB, an amplitude
    // factor of 0.1, so the right sample is expected[1] × 0.1, rounded.
    EXPECT_EQ(out[2 * 1500], 0);
    EXPECT_EQ(out[2 * 1500 + 1], std::lround(expected[1] * 0.1));
    EXPECT_TRUE(sound.IsPlaying());
    // Rewind stops a looping buffer and puts its play cursor back at 0, even with the argument 7.
    ASSERT_TRUE(sound.Rewind(7));
    EXPECT_FALSE(sound.IsPlaying());
    uint32_t play = 1;
    sound.GetBuffer()->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    EXPECT_FALSE(sound.SetVolume(5));  // out of range
}

TEST_F(CDSBObjTest, ConvertsCompressedFilesAndRejectsBadOnes) {
    // Each of the three compressed formats is encoded from the same mono 44.1 kHz sine and written
    // as its own WAV.
    auto pcm = MakeSine16(44100, 1, 20000, 700.0, 10000);
    for (uint16_t tag : {WAVE_FORMAT_ADPCM, WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_MPEGLAYER3}) {
        SCOPED_TRACE(tag);
        WaveFormat format;
        std::vector<uint8_t> data;
        ASSERT_TRUE(EncodeWaveData(tag, 44100, 1, pcm, format, data));
        std::string path = Write("c.wav", WavWriter::Make(format, data));
        CDSBObj sound;
        ASSERT_TRUE(sound.Load(&m_device, path.c_str(), nullptr));
        WAVEFORMATEX f;
        sound.GetBuffer()->GetFormat(f);
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.wBitsPerSample, 16);
        // The size check is at-least, not equal, because the decoded length is not required to
        // match the source sample count exactly.
        EXPECT_GE(sound.GetBuffer()->GetSize(), pcm.size());
    }

    // Each bad file breaks one thing: no data chunk, no fmt chunk, a zero average byte rate,
    // 24-bit PCM, an unknown format tag, or an empty data chunk.
    auto fmt = MakePcmFormat(44100, 1, 16);
    auto noAvg = fmt;
    noAvg.wfx.nAvgBytesPerSec = 0;
    auto wide = MakePcmFormat(44100, 1, 24);
    auto unknown = fmt;
    unknown.wfx.wFormatTag = 0x0161;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"nodata.wav", WavWriter().Format(fmt).Build()},
        {"nofmt.wav", WavWriter().Data(pcm).Build()},
        {"noavg.wav", WavWriter::Make(noAvg, pcm)},
        {"24bit.wav", WavWriter::Make(wide, pcm)},
        {"codec.wav", WavWriter::Make(unknown, pcm)},
        {"empty.wav", WavWriter::Make(fmt, {})},
    };
    // Traces are kept one per entry, so each failing file can be checked against the last trace it
    // produced.
    std::vector<std::string> traces;
    TraceSink old = SetTraceSink([&](const std::string& t) { traces.push_back(t); });
    for (const auto& c : bad) {
        std::string path = Write(c.name, c.bytes);
        CDSBObj sound;
        EXPECT_FALSE(sound.Load(&m_device, path.c_str(), nullptr)) << c.name;
        EXPECT_EQ(sound.GetBuffer(), nullptr);
        ASSERT_FALSE(traces.empty());
        // The failure trace names the path given to Load.
        EXPECT_EQ(traces.back(),
                  "失敗：CDSBObj::Load ファイルの読み込みに失敗した("_sj + path + "/)\n");
    }
    SetTraceSink(old);
}
