/*
 * Emulates DirectSound on top of SDL audio with a software mixer. DirectSoundCreate makes one
 * Mixer and, unless offline mode is set, opens a stereo float SDL device whose callback pulls
 * frames from it; in offline mode the caller pulls them with RenderOffline. Each secondary buffer
 * owns a MixerVoice registered with the shared mixer. Position, playing state, volume and
 * frequency are read and changed under the mixer's lock, because the audio callback renders from
 * the same voices. The primary buffer has no voice and maps volume and format onto the mixer
 * itself. SetCooperativeLevel must come before any buffer is made.
 */
#include "platform/dsound/DSound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/dsound/Mixer.h"

namespace platform {

namespace {

// A process-wide switch, read only inside DirectSoundCreate, so it does not affect objects already
// made.
std::atomic<bool>& OfflineMode() {
    static std::atomic<bool> offline{false};
    return offline;
}

// Output samples per SDL callback: about 10.7 ms at 48 kHz.
constexpr uint16_t kCallbackFrames = 512;
// The write cursor runs this far ahead of the play cursor, like a device's safety margin.
constexpr uint32_t kWriteLeadMs = 15;

// SDL asks for len bytes of stereo 32-bit float, which is 8 bytes per frame, so 512 frames arrive
// as 4096 bytes.
void AudioCallback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    mixer->Render(reinterpret_cast<float*>(stream), static_cast<uint32_t>(len) / 8);
}

// Accepts only 8- or 16-bit PCM in one or two channels, with a block size of exactly one frame,
// for example 4 bytes for 16-bit stereo.
bool IsSupportedPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= 100 &&
           f.nSamplesPerSec <= 200000;
}

}  // namespace

void SetDirectSoundOffline(bool offline) {
    OfflineMode() = offline;
}

HRESULT DirectSoundCreate(std::unique_ptr<IDirectSound>& out) {
    out.reset();
    std::unique_ptr<IDirectSound> ds(new IDirectSound());
    // The mixer is made first because its address becomes the callback's userdata, and it lives in
    // a shared_ptr that the buffers also hold.
    ds->m_mixer = std::make_shared<Mixer>(IDirectSound::kMixRate);
    if (!OfflineMode()) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
        SDL_AudioSpec want{};
        want.freq = IDirectSound::kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kCallbackFrames;
        want.callback = AudioCallback;
        want.userdata = ds->m_mixer.get();
        // Passing no obtained spec and allowing no changes makes SDL deliver exactly the requested
        // float stereo format.
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (id == 0) {
            // The subsystem init is undone here so that init and quit stay paired.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return DSERR_NODRIVER;
        }
        ds->m_audioDevice = id;
        // Unpausing starts the callback; from here on the mixer also renders on the audio thread.
        SDL_PauseAudioDevice(id, 0);
    }
    out = std::move(ds);
    return DS_OK;
}

IDirectSound::~IDirectSound() {
    // Only an opened device is closed, which stops the callback before the mixer member is
    // destroyed; offline objects never initialised SDL audio.
    if (m_audioDevice) {
        SDL_CloseAudioDevice(m_audioDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

HRESULT IDirectSound::SetCooperativeLevel(void*, uint32_t level) {
    // Only the priority level is accepted, and buffers cannot be made until it has been set.
    if (level != DSSCL_PRIORITY) return DSERR_INVALIDPARAM;
    m_cooperative = true;
    return DS_OK;
}

HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC& desc,
                                        std::unique_ptr<IDirectSoundBuffer>& out) {
    out.reset();
    if (!m_cooperative) return DSERR_INVALIDCALL;
    // All mixing is in software: there are no hardware voices to place a buffer in.
    if (desc.dwFlags & DSBCAPS_LOCHARDWARE) return DSERR_CONTROLUNAVAIL;
    if ((desc.dwFlags & DSBCAPS_LOCHARDWARE) && (desc.dwFlags & DSBCAPS_LOCSOFTWARE))
        return DSERR_INVALIDPARAM;
    // The primary buffer gets no voice and no size, and it takes no format or notifications.
    if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat ||
            (desc.dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY))
            return DSERR_INVALIDPARAM;
        out.reset(new IDirectSoundBuffer(m_mixer, nullptr, desc.dwFlags, 0));
        return DS_OK;
    }
    if (!desc.lpwfxFormat || desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& f = *desc.lpwfxFormat;
    if (!IsSupportedPcm(f)) return DSERR_BADFORMAT;
    auto voice = std::make_shared<MixerVoice>();
    voice->format = f;
    voice->format.cbSize = 0;
    // The buffer holds whole frames; a size between frames is cut to the frame below.
    uint32_t size = desc.dwBufferBytes - desc.dwBufferBytes % f.nBlockAlign;
    if (size == 0) return DSERR_INVALIDPARAM;
    // Silence: 0x80 for 8-bit samples, 0 for 16-bit ones.
    voice->data.assign(size, f.wBitsPerSample == 8 ? 0x80 : 0x00);
    voice->frames = size / f.nBlockAlign;
    // The voice is registered before the buffer is returned, so the mixer can render it as soon as
    // Play marks it playing.
    m_mixer->Add(voice);
    out.reset(new IDirectSoundBuffer(m_mixer, std::move(voice), desc.dwFlags, size));
    return DS_OK;
}

void IDirectSound::RenderOffline(float* out, uint32_t frames) {
    m_mixer->Render(out, frames);
}

IDirectSoundBuffer::IDirectSoundBuffer(std::shared_ptr<Mixer> mixer,
                                       std::shared_ptr<MixerVoice> voice, uint32_t flags,
                                       uint32_t size)
    : m_mixer(std::move(mixer)), m_voice(std::move(voice)), m_flags(flags), m_size(size) {}

// Only secondary buffers have a voice to take back out of the mixer.
IDirectSoundBuffer::~IDirectSoundBuffer() {
    if (m_voice) m_mixer->Remove(m_voice.get());
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX& format) const {
    if (!m_voice) {
        // The primary buffer reports the mixer's rate as 16-bit stereo.
        format = MakePcmFormat(m_mixer->Rate(), 2, 16).wfx;
        return DS_OK;
    }
    std::lock_guard lock(m_mixer->Lock());
    format = m_voice->format;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                                 void** part2, uint32_t* bytes2, uint32_t flags) {
    // Only one lock may be open at a time; Unlock clears it.
    if (!m_voice || !part1 || !bytes1 || m_locked) return DSERR_INVALIDCALL;
    // The write cursor replaces the given offset; DSBLOCK_ENTIREBUFFER then overrides both offset
    // and length.
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        uint32_t play = 0;
        GetCurrentPosition(&play, &offset);
    }
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = m_size;
    }
    if (offset >= m_size || bytes == 0 || bytes > m_size) return DSERR_INVALIDPARAM;
    // A range past the end wraps to the start: with size 1000, offset 800 and 400 bytes, the lock
    // gives 200 bytes at 800 and 200 at 0.
    uint32_t first = std::min(bytes, m_size - offset);
    uint32_t second = bytes - first;
    if (second && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // The parts point into the buffer itself. While the buffer plays, the mixer reads only the
    // frames at its play cursor, and callers lock only the half that has just played.
    uint8_t* data = m_voice->data.data();
    *part1 = data + offset;
    *bytes1 = first;
    if (part2) *part2 = second ? data : nullptr;
    if (bytes2) *bytes2 = second;
    m_locked = true;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* part1, uint32_t, void*, uint32_t) {
    if (!m_locked || !part1) return DSERR_INVALIDPARAM;
    // Writes went straight into the voice's data, so unlocking only clears the flag.
    m_locked = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    if (!m_voice) return DS_OK;  // the primary buffer always plays while sounds play
    std::lock_guard lock(m_mixer->Lock());
    // started is raised only when a stopped voice begins, not when Play repeats on one already
    // playing.
    if (!m_voice->playing) m_voice->started = true;
    m_voice->playing = true;
    m_voice->looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    if (!m_voice) return DS_OK;
    {
        std::lock_guard lock(m_mixer->Lock());
        if (!m_voice->playing) return DS_OK;
        m_voice->playing = false;
        // Stop notifications are queued under the lock and signalled only after it is released.
        m_mixer->QueueStopEvents(*m_voice);
    }
    m_mixer->SetQueuedEvents();
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(uint32_t* status) const {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    if (!m_voice) return DS_OK;
    std::lock_guard lock(m_mixer->Lock());
    if (m_voice->playing) *status = DSBSTATUS_PLAYING | (m_voice->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
    if (!m_voice) return DSERR_INVALIDCALL;
    std::lock_guard lock(m_mixer->Lock());
    const MixerVoice& v = *m_voice;
    // position is a 32.32 fixed-point frame count; the whole frames times the block size give the
    // byte offset.
    uint32_t playByte = static_cast<uint32_t>(v.position >> 32) * v.format.nBlockAlign;
    if (play) *play = playByte;
    if (write) {
        // A stopped buffer's write cursor equals its play cursor. While playing, the lead is 15 ms
        // at the current rate: at 44100 Hz that is 661 frames, or 2644 bytes for 16-bit stereo,
        // wrapped by the buffer size.
        uint32_t lead = 0;
        if (v.playing) {
            uint32_t rate = v.frequency ? v.frequency : v.format.nSamplesPerSec;
            lead = static_cast<uint32_t>(static_cast<uint64_t>(rate) * kWriteLeadMs / 1000) *
                   v.format.nBlockAlign;
        }
        *write = (playByte + lead) % m_size;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(uint32_t position) {
    if (!m_voice) return DSERR_INVALIDCALL;
    if (position >= m_size) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    // The byte position is rounded down to a whole frame, and the fractional part is cleared.
    m_voice->position = static_cast<uint64_t>(position / m_voice->format.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(int32_t volume) {
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    // On the primary buffer the volume becomes the mixer's master volume.
    if (!m_voice) {
        m_mixer->SetMasterVolume(volume);
        return DS_OK;
    }
    std::lock_guard lock(m_mixer->Lock());
    m_voice->volume = volume;
    // The gains combine the voice's volume and pan with the master gain, so they are recomputed on
    // each change.
    m_voice->UpdateGains(m_mixer->MasterGain());
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(int32_t* volume) const {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!m_voice) return DSERR_INVALIDCALL;
    std::lock_guard lock(m_mixer->Lock());
    *volume = m_voice->volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(int32_t pan) {
    if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    // Pan on the primary buffer is accepted and ignored.
    if (!m_voice) return DS_OK;
    std::lock_guard lock(m_mixer->Lock());
    m_voice->pan = pan;
    m_voice->UpdateGains(m_mixer->MasterGain());
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(uint32_t frequency) {
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (!m_voice) return DSERR_INVALIDCALL;
    if (frequency != DSBFREQUENCY_ORIGINAL &&
        (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    // A stored 0 stands for the format's own rate, as GetFrequency and GetCurrentPosition read it.
    m_voice->frequency = frequency;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(uint32_t* frequency) const {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!m_voice) return DSERR_INVALIDCALL;
    std::lock_guard lock(m_mixer->Lock());
    *frequency = m_voice->frequency ? m_voice->frequency : m_voice->format.nSamplesPerSec;
    return DS_OK;
}

IDirectSoundNotify* IDirectSoundBuffer::QueryNotify() {
    // Notifications exist only on secondary buffers made with DSBCAPS_CTRLPOSITIONNOTIFY, so
    // SetNotificationPositions can rely on m_voice.
    return (m_voice && (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY)) ? &m_notify : nullptr;
}

HRESULT IDirectSoundNotify::SetNotificationPositions(std::span<const DSBPOSITIONNOTIFY> positions) {
    MixerVoice& v = *m_owner.m_voice;
    std::vector<MixerVoice::Notification> list;
    // The whole list is checked before anything changes, so an invalid entry leaves the old
    // notifications in place.
    for (const auto& p : positions) {
        if (!p.hEventNotify) return DSERR_INVALIDPARAM;
        if (p.dwOffset == DSBPN_OFFSETSTOP) {
            // The stop marker is kept as UINT32_MAX, beyond any frame index.
            list.push_back({UINT32_MAX, p.hEventNotify});
        } else if (p.dwOffset < m_owner.m_size) {
            // Offsets become frame indices: 1002 with a 4-byte block is frame 250.
            list.push_back({p.dwOffset / v.format.nBlockAlign, p.hEventNotify});
        } else {
            return DSERR_INVALIDPARAM;
        }
    }
    std::lock_guard lock(m_owner.m_mixer->Lock());
    // The list is replaced only while the buffer is stopped.
    if (v.playing) return DSERR_INVALIDCALL;
    v.notifications = std::move(list);
    return DS_OK;
}

}  // namespace platform
