#include "platform/dsound/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;
constexpr float kFracScale = 1.0f / 4294967296.0f;

// One sample frame as unscaled float, channel by channel; kScale brings it to -1..1.
struct Pcm16Mono {
    static constexpr float kScale = 1.0f / 32768.0f;
    static void Load(const uint8_t* d, uint32_t i, float& l, float& r) {
        const uint8_t* p = d + i * 2;
        l = r = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
    }
};
struct Pcm16Stereo {
    static constexpr float kScale = 1.0f / 32768.0f;
    static void Load(const uint8_t* d, uint32_t i, float& l, float& r) {
        const uint8_t* p = d + i * 4;
        l = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
        r = static_cast<float>(static_cast<int16_t>(p[2] | (p[3] << 8)));
    }
};
struct Pcm8Mono {
    static constexpr float kScale = 1.0f / 128.0f;
    static void Load(const uint8_t* d, uint32_t i, float& l, float& r) {
        l = r = static_cast<float>(d[i]) - 128.0f;
    }
};
struct Pcm8Stereo {
    static constexpr float kScale = 1.0f / 128.0f;
    static void Load(const uint8_t* d, uint32_t i, float& l, float& r) {
        l = static_cast<float>(d[i * 2]) - 128.0f;
        r = static_cast<float>(d[i * 2 + 1]) - 128.0f;
    }
};

// Mixes output frames from `pos` on while both frames of every interpolation lie inside the
// buffer: no wrap or end test per frame.
template <typename Format>
uint64_t MixInside(const uint8_t* d, uint64_t pos, uint64_t step, float gl, float gr, float* out,
                   uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t i = static_cast<uint32_t>(pos >> 32);
        float frac = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
        float l0, r0, l1, r1;
        Format::Load(d, i, l0, r0);
        Format::Load(d, i + 1, l1, r1);
        out[n * 2] += (l0 + (l1 - l0) * frac) * gl;
        out[n * 2 + 1] += (r0 + (r1 - r0) * frac) * gr;
        pos += step;
    }
    return pos;
}

// Mixes until the output is full or a one-shot voice reaches its end; returns the frames
// written. The frame after the last one is the first one when looping (no click at the loop
// point) and silence otherwise.
template <typename Format>
uint32_t MixFrames(MixerVoice& v, uint64_t step, float* out, uint32_t frames) {
    const uint8_t* d = v.data.data();
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    // The last position whose next frame is still inside the buffer.
    const uint64_t lastInside = end - kOne - 1;
    const float gl = v.gainLeft * Format::kScale;
    const float gr = v.gainRight * Format::kScale;
    uint64_t pos = v.position;
    uint32_t n = 0;
    for (;;) {
        if (pos >= end) {
            if (!v.looping) {
                pos = end;
                break;
            }
            pos %= end;
        }
        if (n == frames) break;
        if (v.frames > 1 && pos <= lastInside) {
            uint64_t inside = (lastInside - pos) / step + 1;
            auto count = static_cast<uint32_t>(std::min<uint64_t>(inside, frames - n));
            pos = MixInside<Format>(d, pos, step, gl, gr, out + n * 2, count);
            n += count;
            continue;
        }
        // The last frame: it leans on the first one when looping, on silence otherwise.
        uint32_t i = static_cast<uint32_t>(pos >> 32);
        float frac = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
        float l0, r0, l1 = 0.0f, r1 = 0.0f;
        Format::Load(d, i, l0, r0);
        if (v.looping) Format::Load(d, 0, l1, r1);
        out[n * 2] += (l0 + (l1 - l0) * frac) * gl;
        out[n * 2 + 1] += (r0 + (r1 - r0) * frac) * gr;
        ++n;
        pos += step;
    }
    v.position = pos;
    return n;
}

}  // namespace

float Mixer::GainOf(int32_t volume) {
    if (volume <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

void MixerVoice::UpdateGains(float master) {
    float gain = Mixer::GainOf(volume) * master;
    gainLeft = gain * (pan > 0 ? Mixer::GainOf(-pan) : 1.0f);
    gainRight = gain * (pan < 0 ? Mixer::GainOf(pan) : 1.0f);
}

void Mixer::Add(const std::shared_ptr<MixerVoice>& voice) {
    std::lock_guard lock(m_mutex);
    voice->UpdateGains(m_master);
    m_voices.push_back(voice);
}

void Mixer::Remove(const MixerVoice* voice) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_voices, [voice](const auto& v) { return v.get() == voice; });
}

void Mixer::SetMasterVolume(int32_t volume) {
    std::lock_guard lock(m_mutex);
    m_master = GainOf(volume);
    for (auto& v : m_voices) v->UpdateGains(m_master);
}

void Mixer::QueueStopEvents(MixerVoice& voice) {
    for (const auto& n : voice.notifications)
        if (n.frame == UINT32_MAX) m_queued.push_back(n.event);
}

void Mixer::SetQueuedEvents() {
    std::vector<Event*> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_queued);
    }
    for (Event* e : events) e->Set();
}

// Queues the offset notifications the play cursor reached moving from `from` to `to` (frames;
// `to` lies beyond the buffer end when the cursor wrapped). The start position itself counts
// only on the first mix after Play.
void Mixer::QueuePassedEvents(MixerVoice& voice, uint64_t from, uint64_t to) {
    uint64_t first = voice.started ? from : from + 1;
    voice.started = false;
    for (const auto& n : voice.notifications) {
        if (n.frame == UINT32_MAX) continue;
        bool passed = to >= first && to - first + 1 >= voice.frames;
        for (uint64_t at = n.frame; !passed && at <= to; at += voice.frames) passed = at >= first;
        if (passed) m_queued.push_back(n.event);
    }
}

void Mixer::MixVoice(MixerVoice& v, float* out, uint32_t frames) {
    if (v.frames == 0) {
        v.playing = false;
        return;
    }
    uint32_t rate = v.frequency ? v.frequency : v.format.nSamplesPerSec;
    uint64_t step = (static_cast<uint64_t>(rate) << 32) / m_rate;
    uint64_t first = v.position >> 32;
    uint64_t before = v.position;
    uint32_t done;
    bool stereo = v.format.nChannels == 2;
    if (v.format.wBitsPerSample == 16) {
        done = stereo ? MixFrames<Pcm16Stereo>(v, step, out, frames)
                      : MixFrames<Pcm16Mono>(v, step, out, frames);
    } else {
        done = stereo ? MixFrames<Pcm8Stereo>(v, step, out, frames)
                      : MixFrames<Pcm8Mono>(v, step, out, frames);
    }
    // Where the cursor went, unwrapped: every whole pass adds the buffer length.
    uint64_t travelled = step * done;
    uint64_t endFixed = before + travelled;
    uint64_t end = endFixed >> 32;
    if (!v.looping && (v.position >> 32) >= v.frames) end = v.frames - 1;  // no wrap to 0
    QueuePassedEvents(v, first, end);
    if (!v.looping && (v.position >> 32) >= v.frames) {
        // A one-shot buffer ends at its last frame and rewinds, as a stopped buffer does.
        v.playing = false;
        v.position = 0;
        QueueStopEvents(v);
    }
}

void Mixer::Render(float* out, uint32_t frames) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    {
        std::lock_guard lock(m_mutex);
        for (auto& v : m_voices)
            if (v->playing) MixVoice(*v, out, frames);
    }
    for (uint32_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    SetQueuedEvents();
}

}  // namespace platform
