// Plays an opened movie in real time: a thread of its own decodes the pictures and hands each
// one over when its time has come; the sound, decoded whole beforehand, plays from one
// DirectSound buffer started and stopped with the pictures. Stands in for the filter graph's
// streaming threads and reference clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dsound/DSound.h"
#include "platform/media/MediaDecoder.h"

namespace platform {

class MediaPlayback {
public:
    // Called on the playback thread with each picture when it is due.
    using FrameSink = std::function<void(const VideoFrame&)>;
    // Called on the playback thread when the last picture and sound have been played; true
    // plays the movie again from the start.
    using EndSink = std::function<bool()>;

    // Sound above this size is cut off (a DirectSound buffer holds at most this much).
    static constexpr size_t kMaxSoundBytes = DSBSIZE_MAX;

    MediaPlayback() = default;
    ~MediaPlayback();
    MediaPlayback(const MediaPlayback&) = delete;
    MediaPlayback& operator=(const MediaPlayback&) = delete;

    // Takes an opened decoder; with a sound device its audio track is decoded now into a sound
    // buffer. False when the sound is there but cannot be made into a buffer.
    bool Open(std::unique_ptr<MediaDecoder> decoder, IDirectSound* sound, FrameSink frames,
              EndSink end);
    void Close();
    bool IsOpen() const { return m_decoder != nullptr; }

    // From the current position, at `rate` times the normal speed.
    bool Run(float rate = 1.0f);
    // Holds the position; when it returns no picture is being handed over.
    void Pause();
    // Back to the start, not running; the playback thread has ended.
    void Stop();
    // Hundredths of a decibel on the sound buffer (kept for a buffer made later).
    void SetVolume(int32_t volume);

    bool HasSound() const { return m_sound != nullptr; }
    const MediaDecoder* Decoder() const { return m_decoder.get(); }

private:
    void ThreadBody();
    int64_t PositionLocked() const;  // 100 ns units
    void StartSoundLocked();
    void JoinThread();

    std::unique_ptr<MediaDecoder> m_decoder;
    std::unique_ptr<IDirectSoundBuffer> m_sound;
    uint32_t m_soundBytes = 0;
    uint32_t m_soundRate = 0;
    int64_t m_soundEnd = 0;  // 100 ns
    int32_t m_volume = 0;
    FrameSink m_frames;
    EndSink m_end;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_running = false;
    bool m_quit = false;
    bool m_ended = false;       // the thread reached the end and stopped
    bool m_delivering = false;  // a picture is with the frame sink
    float m_rate = 1.0f;
    int64_t m_base = 0;  // position when the clock last started or stopped
    std::chrono::steady_clock::time_point m_runStart;
};

}  // namespace platform
