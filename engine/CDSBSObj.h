// A WAV file streamed from its archive entry through a buffer of two halves, refilled by a
// thread of its own on the buffer's position notifications. Compressed files are converted
// chunk by chunk. A file of at most one chunk plays from the buffer without a thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/CDSBObj.h"
#include "engine/CFPK.h"
#include "engine/CWaveConv.h"
#include "platform/Event.h"

class CDSBSObj : public CDSBObj {
public:
    CDSBSObj();
    ~CDSBSObj() override;

    bool IsPlaying() override;
    bool Rewind(int position) override;
    void Stop() override;
    bool PlayLoop() override;
    bool Play() override;
    bool Load(CDSObj* device, const char* entry, const char* archive) override;
    void Release() override;
    bool CreateBuffer(CDSObj* device, const platform::WAVEFORMATEX* format,
                      uint32_t bytes) override;

    bool IsStopped() const { return m_stopped; }

private:
    void StreamThread();
    bool FillHalf(int half);
    void CloseFile();
    bool StartThread(bool looping);
    // Ends the stream thread for good before the file or the buffer goes away: a thread that
    // outlived Stop's time-out is woken by its stop event and joined.
    void JoinStreamThread();
    // The source chunk as PCM: the chunk itself for PCM files, else converted into m_converted.
    bool ConvertSource(const uint8_t*& data, uint32_t& bytes);

    platform::Event m_position0Event;
    platform::Event m_halfEvent;
    platform::Event m_stopEvent;
    platform::IDirectSoundNotify* m_notify = nullptr;
    int32_t m_dataOffset = 0;
    int32_t m_dataSize = 0;
    int32_t m_bytesRead = 0;
    int32_t m_lastRead = 0;
    bool m_wholeFile = false;
    std::vector<uint8_t> m_readBuffer;
    int32_t m_chunkSize = 0;
    int32_t m_halfSize = 0;
    CWaveConv m_converter;
    platform::WaveFormat m_fileFormat;
    uint32_t m_sourceBytes = 0;  // bytes of the read buffer that make up the current chunk
    ConvertedWave m_converted;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_looping{false};
    int32_t m_endCounter = 0;
    std::atomic<bool> m_stopped{true};
    std::thread m_thread;
    CFPK m_archive;
};
