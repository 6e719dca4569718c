// The reader of movie CGs: opens an entry of "movie.fpk", decodes it on a thread of its own and
// hands each picture to OnSample; reports its progress as statuses (opened, started, stopped,
// end of file, closed) and restarts at the end of the file when looping.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/CFPKStream.h"
#include "platform/BaseTypes.h"
#include "platform/Event.h"
#include "platform/media/MediaPlayback.h"

// Statuses of the reader.
enum WMT_STATUS : int32_t {
    WMT_OPENED = 1,
    WMT_END_OF_FILE = 4,
    WMT_STARTED = 11,
    WMT_STOPPED = 12,
    WMT_CLOSED = 13,
};

// The video output's picture format: a bottom-up RGB24 bitmap.
struct WMVideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 24;
    RECT rcTarget{};
};

class CFPKWMReader {
public:
    CFPKWMReader() = default;
    virtual ~CFPKWMReader();
    CFPKWMReader(const CFPKWMReader&) = delete;
    CFPKWMReader& operator=(const CFPKWMReader&) = delete;

    // Opens `entry` of "movie.fpk"; the first failing result.
    HRESULT Open(const char* entry);
    // From the beginning; E_UNEXPECTED when nothing is open.
    HRESULT Start(bool loop, float rate);
    // S_FALSE (1) when nothing is open.
    HRESULT Stop();
    virtual HRESULT Close();
    // S_OK when the status came, HRESULT_FROM_WIN32(WAIT_TIMEOUT) after `ms`.
    HRESULT WaitForStatus(uint32_t ms);
    // The format of an output (only the video output has one), null otherwise.
    const WMVideoFormat* GetOutputFormat(uint32_t output) const;
    const WMVideoFormat* GetVideoFormat() const;
    bool IsPlaying() const { return m_playing; }
    bool HasVideo() const { return m_hasVideo; }
    bool HasAudio() const { return m_hasAudio; }
    uint32_t GetOutputCount() const { return m_outputCount; }

protected:
    // Reader thread for the end of the file; the caller's thread for the others.
    virtual void OnStatus(WMT_STATUS status, HRESULT result);
    // Reader thread: one picture of `output`.
    virtual void OnSample(uint32_t output, const platform::VideoFrame& frame);
    virtual void OnOpened() {}
    virtual void OnStart() {}
    virtual void OnClose() {}
    virtual void OnStop() {}
    virtual void OnRestart() {}
    // Called at the end of the file; the reader thread starts over once it returns.
    void Restart(float rate);

    uint32_t m_videoOutput = 0;
    uint32_t m_audioOutput = 0;

private:
    std::unique_ptr<CFPKStream> m_stream;
    std::unique_ptr<platform::Event> m_statusEvent;
    std::atomic<HRESULT> m_statusResult{0};
    std::unique_ptr<platform::MediaPlayback> m_reader;
    uint32_t m_outputCount = 0;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    WMVideoFormat m_videoFormat;
    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_restartRequested{false};
    float m_rate = 1.0f;
};
