// The software mixer behind the DirectSound layer: every playing buffer is resampled with
// linear interpolation, scaled by its volume and pan and summed into stereo float.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Event.h"
#include "platform/dsound/WaveFormat.h"

namespace platform {

// One secondary buffer as the mixer sees it. Guarded by the mixer's lock.
struct MixerVoice {
    std::vector<uint8_t> data;
    WAVEFORMATEX format;
    uint32_t frames = 0;  // whole sample frames in the data
    bool playing = false;
    bool looping = false;
    bool started = false;   // Play has just begun: a notification at the start position fires
    uint64_t position = 0;  // frames, 32.32 fixed point
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    struct Notification {
        uint32_t frame;  // frame of the offset, or UINT32_MAX for the stop notification
        Event* event;
    };
    std::vector<Notification> notifications;

    void UpdateGains(float master);
};

class Mixer {
public:
    explicit Mixer(uint32_t rate) : m_rate(rate) {}

    void Add(const std::shared_ptr<MixerVoice>& voice);
    void Remove(const MixerVoice* voice);
    // Sums the playing voices into frames of interleaved stereo; sets the events of the
    // notifications passed on the way.
    void Render(float* out, uint32_t frames);
    // Queues the stop notifications of a voice that has just stopped (called with the lock
    // held); SetQueuedEvents sets them once the lock is released.
    void QueueStopEvents(MixerVoice& voice);
    void SetQueuedEvents();
    void SetMasterVolume(int32_t volume);

    std::mutex& Lock() { return m_mutex; }
    float MasterGain() const { return m_master; }  // read with the lock held
    uint32_t Rate() const { return m_rate; }

    // Gain of a volume in hundredths of a decibel: 10^(v/2000), and 0 at -10000.
    static float GainOf(int32_t volume);

private:
    void MixVoice(MixerVoice& voice, float* out, uint32_t frames);
    void QueuePassedEvents(MixerVoice& voice, uint64_t from, uint64_t to);

    std::mutex m_mutex;
    uint32_t m_rate;
    float m_master = 1.0f;
    std::vector<std::shared_ptr<MixerVoice>> m_voices;
    std::vector<Event*> m_queued;  // events to set once the lock is released
};

}  // namespace platform
