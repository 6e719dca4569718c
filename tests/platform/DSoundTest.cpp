/*
 * Drives the DirectSound layer with no device. SetUp switches it offline, so mixing happens only
 * when a test calls RenderOffline, and TearDown switches it back. Buffer builds a 16-bit secondary
 * buffer with every control and fills it through one whole-buffer Lock and Unlock. Render returns
 * that many interleaved stereo float frames, in which full scale is 32768. The tests check gain,
 * panning, resampling, clamping, looping, notifications, Lock's split across the end, the cursors,
 * and the checks on controls and formats, then a real SDL device and event waits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Time.h"
#include "platform/dsound/DSound.h"

using namespace platform;

namespace {

class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched on before DirectSoundCreate, so the device made below mixes only in Render's
        // calls.
        SetDirectSoundOffline(true);
        ASSERT_EQ(DirectSoundCreate(m_ds), DS_OK);
        ASSERT_EQ(m_ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override { SetDirectSoundOffline(false); }

    // A secondary buffer of 16-bit samples with every control.
    std::unique_ptr<IDirectSoundBuffer> Buffer(uint32_t rate, uint16_t channels,
                                               const std::vector<int16_t>& samples) {
        WAVEFORMATEX f = MakePcmFormat(rate, channels, 16).wfx;
        DSBUFFERDESC desc;
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                       DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
        // Two bytes per int16 value, whatever the channel count: 960 stereo frames are 1920 values
        // and 3840 bytes.
        desc.dwBufferBytes = static_cast<uint32_t>(samples.size() * 2);
        desc.lpwfxFormat = &f;
        std::unique_ptr<IDirectSoundBuffer> b;
        // EXPECT rather than ASSERT: gtest's fatal assertions return from the function, so they
        // can be used only where it returns void.
        EXPECT_EQ(m_ds->CreateSoundBuffer(desc, b), DS_OK);
        void* p1 = nullptr;
        uint32_t n1 = 0;
        // With DSBLOCK_ENTIREBUFFER the offset and size are ignored and the whole buffer comes
        // back in p1 and n1, so the memcpy fills every byte.
        EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
        return b;
    }

    std::vector<float> Render(uint32_t frames) {
        // Two floats per frame: left, then right.
        std::vector<float> out(frames * 2);
        m_ds->RenderOffline(out.data(), frames);
        return out;
    }

    std::unique_ptr<IDirectSound> m_ds;
};

// Each frame steps by 64, and each channel is 8 above the one before it, so every value marks its
// frame and channel. For 300 stereo frames the largest value is 299*64+8 = 19144, so the % 32768
// never wraps.
std::vector<int16_t> Ramp(uint32_t frames, uint16_t channels) {
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            s.push_back(static_cast<int16_t>((i * 64 + c * 8) % 32768));
    return s;
}

}  // namespace

TEST_F(DSoundTest, VolumePanAndFrequencyScaleTheOutput) {
    struct Case {
        int32_t volume, pan;
        uint32_t frequency;
        float left, right;
    };
    const float half = 16384 / 32768.0f;
    // Volume and pan are in hundredths of a decibel: -600 gives 10^(-6/20) ≈ 0.501187, -2000 gives
    // 0.1 and -10000 gives silence. A positive pan lowers only the left channel and a negative pan
    // only the right, so 2000 leaves the left at a tenth and -4000 leaves the right at a
    // hundredth.
    const Case cases[] = {
        {0, 0, 0, half, half},
        {-600, 0, 0, half * 0.501187f, half * 0.501187f},
        {-2000, 0, 0, half * 0.1f, half * 0.1f},
        {-10000, 0, 0, 0.0f, 0.0f},
        {0, 2000, 0, half * 0.1f, half},
        {0, -4000, 0, half, half * 0.01f},
        {-600, 10000, 0, 0.0f, half * 0.501187f},
        {0, 0, 12000, half, half},  // a constant stays constant at any rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan << " " << c.frequency);
        auto b = Buffer(48000, 2, std::vector<int16_t>(960 * 2, 16384));
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        ASSERT_EQ(b->SetFrequency(c.frequency), DS_OK);
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        auto out = Render(100);
        // out[20] and out[21] are the left and right samples of frame 10.
        EXPECT_NEAR(out[20], c.left, 1e-4);
        EXPECT_NEAR(out[21], c.right, 1e-4);
    }
}

TEST_F(DSoundTest, ResamplesByLinearInterpolationAndClampsTheSum) {
    // A mono ramp at 24 kHz: every second output frame lies halfway between two samples.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(static_cast<int16_t>(i * 100));
    auto b = Buffer(24000, 1, ramp);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    auto out = Render(50);
    // Sample i is i*100 and the output runs at twice the buffer's rate, so frame 20 falls exactly
    // on sample 10 (1000). Frame 21 falls at 10.5, giving (1000+1100)/2 = 1050, read here from the
    // right channel, which a mono buffer also feeds.
    EXPECT_NEAR(out[20 * 2], 1000 / 32768.0f, 1e-5);
    EXPECT_NEAR(out[21 * 2 + 1], 1050 / 32768.0f, 1e-5);

    // Three full-scale buffers sum past 1.0 and are clamped.
    std::vector<std::unique_ptr<IDirectSoundBuffer>> loud;
    for (int i = 0; i < 3; ++i) {
        // Each buffer gives 30000/32768 ≈ 0.92, so the three together come to about 2.75 before
        // the clamp.
        loud.push_back(Buffer(48000, 1, std::vector<int16_t>(480, 30000)));
        loud.back()->Play(0, 0, DSBPLAY_LOOPING);
    }
    out = Render(10);
    EXPECT_EQ(out[0], 1.0f);
}

TEST_F(DSoundTest, LoopingWrapsWithoutAGap) {
    const uint32_t n = 300;
    auto samples = Ramp(n, 2);
    auto b = Buffer(48000, 2, samples);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<float> out;
    for (int block = 0; block < 8; ++block) {
        auto part = Render(97);  // blocks that do not divide the buffer
        out.insert(out.end(), part.begin(), part.end());
    }
    // Eight blocks of 97 frames make 776 frames, which cross the end of the 300-frame buffer twice
    // at points inside a block. Output frame i must equal source frame i % 300 exactly.
    for (uint32_t i = 0; i < out.size() / 2; ++i) {
        ASSERT_FLOAT_EQ(out[i * 2], samples[(i % n) * 2] / 32768.0f) << i;
        ASSERT_FLOAT_EQ(out[i * 2 + 1], samples[(i % n) * 2 + 1] / 32768.0f) << i;
    }
    // At half rate the frame between the last sample and the first one is their mean.
    ASSERT_EQ(b->Stop(), DS_OK);
    // The position is in bytes, and a 16-bit stereo frame is 4 bytes, so this is frame 299, the
    // last one.
    ASSERT_EQ(b->SetCurrentPosition((n - 1) * 4), DS_OK);
    ASSERT_EQ(b->SetFrequency(24000), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    auto wrap = Render(3);
    // wrap[0] is frame 299 itself. wrap[2] is the left sample at position 299.5: (19136 + 0) / 2 =
    // 9568. wrap[4] lands exactly on frame 0.
    EXPECT_FLOAT_EQ(wrap[2], (samples[(n - 1) * 2] + samples[0]) / 2 / 32768.0f);
    EXPECT_FLOAT_EQ(wrap[4], samples[0] / 32768.0f);
}

TEST_F(DSoundTest, NotificationsFireAtTheirOffsetsAndAtStop) {
    const uint32_t n = 1000;
    auto b = Buffer(48000, 1, std::vector<int16_t>(n, 1000));
    Event start, half, stop;
    // Offsets are in bytes, so n = 1000 bytes is sample 500 of this mono 16-bit buffer, its
    // middle.
    DSBPOSITIONNOTIFY positions[] = {{0, &start}, {n, &half}, {DSBPN_OFFSETSTOP, &stop}};
    IDirectSoundNotify* notify = b->QueryNotify();
    ASSERT_NE(notify, nullptr);
    ASSERT_EQ(notify->SetNotificationPositions(positions), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(positions), DSERR_INVALIDCALL);

    Render(100);
    EXPECT_TRUE(start.IsSet());
    EXPECT_FALSE(half.IsSet());
    // Only start is set, and it is index 1 in this list.
    EXPECT_EQ(WaitForAnyEvent({&half, &start, &stop}, 0), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(start.IsSet());  // auto-reset by the wait
    // 100 + 400 frames reach sample 500, the half offset, while the buffer is still playing.
    Render(400);
    EXPECT_TRUE(half.IsSet());
    EXPECT_FALSE(stop.IsSet());
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // 1100 frames in all run past the 1000-sample end of a one-shot buffer, so it stops by itself
    // and the stop offset fires.
    auto tail = Render(600);
    EXPECT_TRUE(stop.IsSet());
    EXPECT_FALSE(start.IsSet());  // a one-shot buffer does not come round again
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // tail frame 499 is overall frame 999, the last sample. Frame 501 is past the end and silent.
    EXPECT_EQ(tail[499 * 2], 1000 / 32768.0f);
    EXPECT_EQ(tail[501 * 2], 0.0f);

    // Looping passes every offset once per pass; Stop of a playing buffer signals stop.
    stop.Reset();
    half.Reset();
    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(1500);
    EXPECT_EQ(WaitForAnyEvent({&start}, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForAnyEvent({&half}, 0), WAIT_OBJECT_0);
    b->Stop();
    EXPECT_EQ(WaitForAnyEvent({&stop}, 0), WAIT_OBJECT_0);
    // A second Stop on a buffer that is already stopped must not signal again, so this short wait
    // times out.
    b->Stop();
    EXPECT_EQ(WaitForAnyEvent({&stop}, 10), WAIT_TIMEOUT);
}

TEST_F(DSoundTest, LockHandsOutTwoPartsAcrossTheEndAndCursorsFollowPlay) {
    auto b = Buffer(48000, 1, std::vector<int16_t>(100, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    // The buffer is 200 bytes, so 80 bytes from offset 160 split into bytes 160..199 and 0..39.
    ASSERT_EQ(b->Lock(160, 80, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 40u);
    EXPECT_EQ(n2, 40u);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // 400 bytes is more than the whole buffer.
    EXPECT_EQ(b->Lock(0, 400, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    auto out = Render(90);
    // Two equal bytes read as 0x2222 in either byte order. Frame 85 is byte 170, inside the region
    // filled with 0x11.
    EXPECT_EQ(out[0], 0x2222 / 32768.0f);
    EXPECT_EQ(out[85 * 2], 0x1111 / 32768.0f);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // After 90 frames the play cursor is at byte 180. The write cursor leads it by 720 frames
    // (1440 bytes) modulo 200, which here gives 20.
    EXPECT_EQ(play, 180u);
    EXPECT_EQ(write, (180u + 720 * 2) % 200);
    // 200 equals the buffer's size, so the valid positions are 0..199.
    EXPECT_EQ(b->SetCurrentPosition(200), DSERR_INVALIDPARAM);
}

TEST_F(DSoundTest, ControlsAndFormatsAreChecked) {
    WAVEFORMATEX f = MakePcmFormat(22050, 1, 8).wfx;
    DSBUFFERDESC desc;
    desc.dwBufferBytes = 100;
    desc.lpwfxFormat = &f;
    std::unique_ptr<IDirectSoundBuffer> b;
    ASSERT_EQ(m_ds->CreateSoundBuffer(desc, b), DS_OK);
    // The description asked for no controls, so volume, pan and notification are all refused.
    EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->QueryNotify(), nullptr);
    desc.dwFlags = DSBCAPS_LOCHARDWARE;
    EXPECT_NE(m_ds->CreateSoundBuffer(desc, b), DS_OK);
    f.wBitsPerSample = 12;
    desc.dwFlags = 0;
    EXPECT_EQ(m_ds->CreateSoundBuffer(desc, b), DSERR_BADFORMAT);
    // A failed create leaves the out pointer empty instead of the earlier buffer.
    EXPECT_EQ(b, nullptr);

    // 8-bit samples are unsigned around 128.
    f = MakePcmFormat(48000, 1, 8).wfx;
    ASSERT_EQ(m_ds->CreateSoundBuffer(desc, b), DS_OK);
    void* p;
    uint32_t n;
    b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::memset(p, 192, n);
    b->Unlock(p, n, nullptr, 0);
    b->Play(0, 0, 0);
    // 192 is 64 above the midpoint of 128, and 64/128 = 0.5.
    EXPECT_FLOAT_EQ(Render(4)[0], 0.5f);

    desc = DSBUFFERDESC{};
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    ASSERT_EQ(m_ds->CreateSoundBuffer(desc, b), DS_OK);
    WAVEFORMATEX primary;
    ASSERT_EQ(b->GetFormat(primary), DS_OK);
    EXPECT_EQ(primary.nSamplesPerSec, 48000u);
    EXPECT_EQ(primary.nChannels, 2);
    EXPECT_EQ(primary.wBitsPerSample, 16);
}

TEST(DSoundDeviceTest, TheSdlDevicePlaysInRealTime) {
    // The final 0 keeps any driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card on test machines
    std::unique_ptr<IDirectSound> ds;
    ASSERT_EQ(DirectSoundCreate(ds), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = MakePcmFormat(44100, 2, 16).wfx;
    DSBUFFERDESC desc;
    desc.dwBufferBytes = 44100 * 4;
    desc.lpwfxFormat = &f;
    std::unique_ptr<IDirectSoundBuffer> b;
    ASSERT_EQ(ds->CreateSoundBuffer(desc, b), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Generous: a loaded machine may take its time to run SDL's sound thread.
    uint32_t play = 0;
    uint32_t start = timeGetTime();
    // Polls every 5 ms for up to 60 seconds until the play cursor leaves 0.
    while (play == 0 && timeGetTime() - start < 60'000) {
        platform::Sleep(5);
        b->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_GT(play, 0u) << "the play cursor did not move";
}

TEST(EventTest, WaitsForAnyAndResetsAutoEvents) {
    Event a, b, manual(true);
    EXPECT_EQ(WaitForAnyEvent({&a, &b}, 0), WAIT_TIMEOUT);
    // With a 0 timeout, no set event gives WAIT_TIMEOUT. An empty list gives WAIT_FAILED.
    EXPECT_EQ(WaitForAnyEvent({}, 0), WAIT_FAILED);
    std::thread setter([&] {
        platform::Sleep(20);
        b.Set();
    });
    // b is set from the other thread 20 ms later, and the result is its index, 1.
    EXPECT_EQ(WaitForAnyEvent({&a, &b}, INFINITE), WAIT_OBJECT_0 + 1);
    setter.join();
    // b is auto-reset, so the wait that returned it also cleared it.
    EXPECT_FALSE(b.IsSet());
    manual.Set();
    EXPECT_EQ(WaitForAnyEvent({&a, &manual}, 0), WAIT_OBJECT_0 + 1);
    // A manual-reset event stays set after releasing the wait.
    EXPECT_TRUE(manual.IsSet());
    EXPECT_TRUE(WaitEventsSettled(60'000));
}
