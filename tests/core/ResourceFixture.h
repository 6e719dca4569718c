// The game object with a software Direct3D device on a virtual adapter, an offline sound device
// and an install folder as the current folder, for the tests of the loaders, the picture cache,
// the screen capture and the sound calls. Archives are written into the install folder.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/AddonArchives.h"
#include "core/CoreFixture.h"
#include "core/ReplaceMap.h"
#include "engine/Trace.h"
#include "platform/Time.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/dsound/DSound.h"
#include "platform/image/PngIO.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/WavWriter.h"

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class ResourceTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::filesystem::current_path(m_root + "/install");
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        CD3D9& d3d = m_game->m_d3d;
        d3d.SetMode(1280, 720, D3DFMT_X8R8G8B8);
        ASSERT_EQ(d3d.EnumerateAdapters(), 1);
        ASSERT_TRUE(d3d.CreateDevice(0, true, 0));
        m_game->m_kgCache.SetDevice(&d3d);
        platform::SetDirectSoundOffline(true);
        ASSERT_TRUE(m_game->m_dsound.Create(nullptr, false));
        m_game->m_state.display.bgm = m_game->m_state.display.loopSe =
            m_game->m_state.display.bgVoice = -1;
        for (int32_t& v : m_game->m_sysData.volume) v = 100;
        for (int32_t& v : m_game->m_sysData.charaVoiceVolume) v = 100;
        m_oldSink = SetTraceSink([this](const std::string& text) { m_traces.push_back(text); });
    }
    void TearDown() override {
        SetTraceSink(m_oldSink);
        m_game.reset();
        platform::SetDirectSoundOffline(false);
        SetD3D9TestAdapters({});
        CoreTest::TearDown();
    }

    void Archive(const std::string& name, const Entries& entries) {
        tools::FpkWriter writer;
        for (const auto& [entry, bytes] : entries)
            writer.Add(entry, std::span<const uint8_t>(bytes));
        ASSERT_TRUE(writer.WriteTo(InstallPath(name)));
    }
    static std::vector<uint8_t> Text(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // A w x h KG picture of one colour (0xAARRGGBB).
    static std::vector<uint8_t> Kg(int w, int h, uint32_t argb) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < w * h; ++i)
            for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(argb >> shift));
        return tools::EncodeKg(static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba);
    }
    // A w x h PNG picture of one colour.
    std::vector<uint8_t> Png(int w, int h, uint32_t argb) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, argb);
        std::string path = m_root + "/picture.png";
        EXPECT_TRUE(WritePng(path, pixels.data(), w, h, true));
        return ReadBytes(path);
    }
    // A short Ogg Vorbis sound (mono, 22,050 Hz) of `frames` samples.
    static std::vector<uint8_t> Ogg(uint32_t frames = 2205) {
        return EncodeOggVorbis(22050, 1, MakeSine16(22050, 1, frames, 440.0, 8000));
    }
    static std::vector<uint8_t> Wav(uint32_t frames = 2205) {
        return WavWriter::Make(platform::MakePcmFormat(22050, 1, 16),
                               MakeSine16(22050, 1, frames, 440.0, 8000));
    }
    // The volume of a channel's object (hundredths of a decibel), or 1 when it has none.
    static int32_t VolumeOf(CDSBObj* object) {
        int32_t volume = 1;
        if (object && object->GetBuffer()) object->GetBuffer()->GetVolume(&volume);
        return volume;
    }
    // Plays the sound device for `frames` output frames.
    void Render(uint32_t frames) {
        std::vector<float> buffer(512);
        for (uint32_t done = 0; done < frames; done += 256)
            m_game->m_dsound.GetDirectSound()->RenderOffline(buffer.data(), 256);
    }
    // Whether a channel's sound is playing within a minute (its stream thread starts it; a
    // loaded machine may take its time).
    static bool WaitPlaying(CSoundWrap& channel) {
        const uint32_t start = platform::timeGetTime();
        while (!channel.IsPlaying() && platform::timeGetTime() - start < 60'000) platform::Sleep(1);
        return channel.IsPlaying();
    }
    bool Traced(const std::string& prefix) const {
        for (const std::string& t : m_traces)
            if (t.rfind(prefix, 0) == 0) return true;
        return false;
    }

    TraceSink m_oldSink;
    std::vector<std::string> m_traces;
};
