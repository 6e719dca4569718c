// The DirectSound subset the sound objects use: a device with a primary buffer, secondary
// buffers of 8- or 16-bit PCM mixed in software, cursors, volume, pan, frequency and position
// notifications. Volumes are hundredths of a decibel, as in DirectSound.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/BaseTypes.h"
#include "platform/Event.h"
#include "platform/dsound/WaveFormat.h"

namespace platform {

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFF;

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
    uint32_t dwFlags = 0;
    uint32_t dwBufferBytes = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
};

struct DSBPOSITIONNOTIFY {
    uint32_t dwOffset = 0;
    Event* hEventNotify = nullptr;
};

class Mixer;
class IDirectSoundBuffer;
struct MixerVoice;

// Position notifications of one buffer.
class IDirectSoundNotify {
public:
    // Replaces the buffer's notifications; offsets lie inside the buffer or are
    // DSBPN_OFFSETSTOP. Refused while the buffer plays.
    HRESULT SetNotificationPositions(std::span<const DSBPOSITIONNOTIFY> positions);

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSoundNotify(IDirectSoundBuffer& owner) : m_owner(owner) {}
    IDirectSoundBuffer& m_owner;
};

class IDirectSoundBuffer {
public:
    ~IDirectSoundBuffer();
    IDirectSoundBuffer(const IDirectSoundBuffer&) = delete;
    IDirectSoundBuffer& operator=(const IDirectSoundBuffer&) = delete;

    // The buffer's format (for the primary buffer the mixer's output format).
    HRESULT GetFormat(WAVEFORMATEX& format) const;
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetSize() const { return m_size; }

    // Hands out the region [offset, offset + bytes) as up to two parts (the second one when
    // the region wraps to the buffer start), to be written until Unlock.
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2, uint32_t flags);
    HRESULT Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

    HRESULT Play(uint32_t reserved1, uint32_t priority, uint32_t flags);
    HRESULT Stop();
    HRESULT GetStatus(uint32_t* status) const;
    HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    HRESULT SetCurrentPosition(uint32_t position);
    HRESULT SetVolume(int32_t volume);
    HRESULT GetVolume(int32_t* volume) const;
    HRESULT SetPan(int32_t pan);
    HRESULT SetFrequency(uint32_t frequency);
    HRESULT GetFrequency(uint32_t* frequency) const;

    // The notification interface; null unless created with DSBCAPS_CTRLPOSITIONNOTIFY.
    IDirectSoundNotify* QueryNotify();

private:
    friend class IDirectSound;
    friend class IDirectSoundNotify;
    IDirectSoundBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<MixerVoice> voice,
                       uint32_t flags, uint32_t size);

    std::shared_ptr<Mixer> m_mixer;
    std::shared_ptr<MixerVoice> m_voice;  // null for the primary buffer
    uint32_t m_flags;
    uint32_t m_size;
    IDirectSoundNotify m_notify{*this};
    bool m_locked = false;
};

// The device: the mixer and, unless offline, the SDL audio device that pulls from it.
class IDirectSound {
public:
    ~IDirectSound();
    IDirectSound(const IDirectSound&) = delete;
    IDirectSound& operator=(const IDirectSound&) = delete;

    HRESULT SetCooperativeLevel(void* window, uint32_t level);
    // The primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format) or a secondary buffer.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC& desc, std::unique_ptr<IDirectSoundBuffer>& out);

    // Mixes the next frames (stereo float at kMixRate) without a sound device; for tests and
    // benchmarks of an offline device.
    void RenderOffline(float* out, uint32_t frames);

    static constexpr uint32_t kMixRate = 48000;

private:
    friend HRESULT DirectSoundCreate(std::unique_ptr<IDirectSound>& out);
    IDirectSound() = default;

    std::shared_ptr<Mixer> m_mixer;
    uint32_t m_audioDevice = 0;  // SDL device id, 0 offline
    bool m_cooperative = false;
};

// Opens the default sound device through SDL (its dummy driver plays nothing), or an offline
// device that only renders on request when offline mode is set.
HRESULT DirectSoundCreate(std::unique_ptr<IDirectSound>& out);
// Test switch: devices created from now on render only through RenderOffline.
void SetDirectSoundOffline(bool offline);

}  // namespace platform
