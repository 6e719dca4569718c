/*
 * Plays a MediaDecoder against a clock. At Open, the audio is decoded whole into one DirectSound
 * buffer. A worker thread then pulls video frames and hands each one to the frame sink once the
 * clock reaches its time. The clock is m_base plus the steady time since m_runStart multiplied by
 * m_rate, and it is read and moved only under m_mutex. Run, Pause and Stop move the clock, while
 * the thread waits on m_wake. When both the pictures and the sound are done, the end sink decides:
 * true restarts from the beginning, and false leaves playback ended until Stop.
 */
#include "platform/media/MediaPlayback.h"

#include <algorithm>
#include <cstring>

#include "platform/Crash.h"
#include "platform/Thread.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
// Four bytes is one stereo frame of two 16-bit samples.
constexpr uint32_t kBytesPerFrame = 4;  // 16-bit stereo

}  // namespace

MediaPlayback::~MediaPlayback() {
    Close();
}

// If decoding the audio fails or produces nothing, playback goes on without sound and Open still
// succeeds. Only a failure to create or lock the buffer makes Open fail.
bool MediaPlayback::Open(std::unique_ptr<MediaDecoder> decoder, IDirectSound* sound,
                         FrameSink frames, EndSink end) {
    Close();
    if (!decoder) return false;
    if (sound && decoder->HasAudio()) {
        AudioTrack track;
        if (decoder->DecodeAudioTrack(track, kMaxSoundBytes) && !track.samples.empty()) {
            const uint32_t bytes = static_cast<uint32_t>(track.samples.size() * sizeof(int16_t));
            WaveFormat format = MakePcmFormat(static_cast<uint32_t>(track.rate), 2, 16);
            DSBUFFERDESC desc;
            desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
            // The buffer is at least DSBSIZE_MIN bytes. The space past the track was zeroed by the
            // memset, so it plays silence.
            desc.dwBufferBytes = std::max(bytes, DSBSIZE_MIN);
            desc.lpwfxFormat = &format.wfx;
            std::unique_ptr<IDirectSoundBuffer> buffer;
            if (sound->CreateSoundBuffer(desc, buffer) != DS_OK) return false;
            void* part1 = nullptr;
            void* part2 = nullptr;
            uint32_t bytes1 = 0, bytes2 = 0;
            if (buffer->Lock(0, desc.dwBufferBytes, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK)
                return false;
            std::memset(part1, 0, bytes1);
            std::memcpy(part1, track.samples.data(), std::min(bytes, bytes1));
            buffer->Unlock(part1, bytes1, part2, bytes2);
            buffer->SetVolume(m_volume);
            m_sound = std::move(buffer);
            m_soundBytes = bytes;
            m_soundRate = static_cast<uint32_t>(track.rate);
            // For example, 176,400 bytes at 44,100 Hz is 44,100 frames, which gives 10,000,000
            // ticks (1 s).
            m_soundEnd =
                static_cast<int64_t>(bytes / kBytesPerFrame) * kTicksPerSecond / track.rate;
        }
    }
    m_decoder = std::move(decoder);
    m_frames = std::move(frames);
    m_end = std::move(end);
    m_base = 0;
    m_ended = false;
    return true;
}

void MediaPlayback::Close() {
    // The thread uses the decoder and the sinks, so it is joined before any of them is released.
    JoinThread();
    m_sound.reset();
    m_soundBytes = m_soundRate = 0;
    m_soundEnd = 0;
    m_decoder.reset();
    m_frames = nullptr;
    m_end = nullptr;
    m_running = false;
    m_ended = false;
    m_base = 0;
}

// m_quit is set under the lock so a waiting thread sees it when woken. It is cleared again after
// the join so a later Run can start a new thread.
void MediaPlayback::JoinThread() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_quit = false;
}

// For example, 0.5 s elapsed at rate 2 from a base of 0 gives 10,000,000 ticks.
int64_t MediaPlayback::PositionLocked() const {
    if (!m_running) return m_base;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - m_runStart)
                       .count() /
                   100;
    return m_base + static_cast<int64_t>(static_cast<double>(elapsed) * m_rate);
}

void MediaPlayback::StartSoundLocked() {
    if (!m_sound || m_base >= m_soundEnd) return;
    uint32_t at = static_cast<uint32_t>(m_base * m_soundRate / kTicksPerSecond) * kBytesPerFrame;
    m_sound->SetCurrentPosition(std::min(at, m_soundBytes));
    m_sound->SetFrequency(static_cast<uint32_t>(static_cast<float>(m_soundRate) * m_rate));
    m_sound->Play(0, 0, 0);
}

bool MediaPlayback::Run(float rate) {
    if (!m_decoder) return false;
    std::lock_guard lock(m_mutex);
    if (m_running) return true;
    // A rate of zero or less plays at normal speed.
    m_rate = rate > 0.0f ? rate : 1.0f;
    m_running = true;
    m_runStart = std::chrono::steady_clock::now();
    // An ended playback keeps its clock running but starts no sound and delivers nothing until
    // Stop.
    if (m_ended) return true;  // stays at the end until stopped
    StartSoundLocked();
    // The thread is started only once. After a Pause, the same thread is still waiting and the
    // notify below wakes it.
    if (!m_thread.joinable()) m_thread = std::thread([this] { ThreadBody(); });
    m_wake.notify_all();
    return true;
}

void MediaPlayback::Pause() {
    std::unique_lock lock(m_mutex);
    if (m_running) {
        // Freezes the clock at the current position so a later Run continues from there.
        m_base = PositionLocked();
        m_running = false;
        if (m_sound) m_sound->Stop();
        m_wake.notify_all();
    }
    // A picture being handed over is finished first: after Pause the sinks are quiet.
    m_wake.wait(lock, [this] { return !m_delivering; });
}

// The thread is joined here, so the next Run starts a new thread from position 0 on a rewound
// decoder.
void MediaPlayback::Stop() {
    JoinThread();
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_ended = false;
    m_base = 0;
    if (m_sound) {
        m_sound->Stop();
        m_sound->SetCurrentPosition(0);
    }
    if (m_decoder) m_decoder->Rewind();
}

void MediaPlayback::SetVolume(int32_t volume) {
    std::lock_guard lock(m_mutex);
    m_volume = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    if (m_sound) m_sound->SetVolume(m_volume);
}

// lastFrame keeps the time of the last picture. After the pictures run out, the end is due at the
// later of the sound's end and that time.
void MediaPlayback::ThreadBody() {
    NameThisThread("vx-media");
    ThreadCrashStack crashStack;
    VideoFrame frame;
    bool pending = false;
    bool videoDone = !m_decoder->HasVideo();
    int64_t lastFrame = 0;
    for (;;) {
        // The decoder belongs to this thread while it runs.
        if (!pending && !videoDone) {
            pending = m_decoder->NextVideoFrame(frame);
            videoDone = !pending;
            if (pending) lastFrame = frame.time100ns;
        }
        const int64_t due = pending ? frame.time100ns : std::max(m_soundEnd, lastFrame);
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_quit) return;
                if (m_running) {
                    int64_t now = PositionLocked();
                    if (now >= due) {
                        // Marks a delivery in progress so Pause waits until the sink returns.
                        m_delivering = pending;
                        break;
                    }
                    // The wait is converted from ticks to microseconds and rounded up. For
                    // example, 25,000 ticks still to go gives a wait of 2,501 µs. A Pause, Stop or
                    // Close cuts the wait short.
                    m_wake.wait_for(lock, std::chrono::microseconds((due - now) / 10 + 1));
                } else {
                    m_wake.wait(lock);
                }
            }
        }
        if (pending) {
            if (m_frames) m_frames(frame);
            pending = false;
            std::lock_guard lock(m_mutex);
            m_delivering = false;
            m_wake.notify_all();
            continue;
        }
        // When the end sink returns true, playback starts over: the decoder rewinds, the clock
        // restarts at 0, and the sound restarts from its start.
        if (m_end && m_end()) {
            std::lock_guard lock(m_mutex);
            m_decoder->Rewind();
            videoDone = !m_decoder->HasVideo();
            lastFrame = 0;
            m_base = 0;
            m_runStart = std::chrono::steady_clock::now();
            if (m_sound) m_sound->Stop();
            StartSoundLocked();
            continue;
        }
        // With no end sink, or a false answer from it, the clock freezes at the end and the thread
        // exits. Run then keeps the playback ended until Stop.
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_base = PositionLocked();
        m_running = false;
        return;
    }
}

}  // namespace platform
