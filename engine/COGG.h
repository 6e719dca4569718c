// An Ogg Vorbis entry streamed through a one-second buffer of two halves: a thread of its own
// decodes up to 2.5 seconds ahead into a ring and refills each half once it has played.
#pragma once

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/CDSBObj.h"
#include "engine/CFPK.h"
#include "platform/Event.h"

class COGG : public CDSBObj {
public:
    COGG();
    ~COGG() override;

    bool Rewind(int position) override;
    void Stop() override;
    bool PlayLoop() override;
    bool Play() override;
    bool Load(CDSObj* device, const char* entry, const char* archive) override;
    void Release() override;
    bool CreateBuffer(CDSObj* device, const platform::WAVEFORMATEX* format,
                      uint32_t bytes) override;

    // The decoder callbacks over a CFPK entry. The locked ones hold the read lock that every
    // COGG shares, so that streams never use the archive readers at the same time.
    static const ov_callbacks kLockedCallbacks;
    static const ov_callbacks kUnlockedCallbacks;
    // 16-bit PCM with the stream's channels and rate; false for a stream no buffer can play
    // (more than two channels, a rate out of range).
    static bool StreamFormat(OggVorbis_File& stream, platform::WAVEFORMATEX& format);

private:
    void Close();
    void Decode();
    bool FillHalf(int half);
    void StreamThread();
    bool StartThread(bool looping);
    // Ends the stream thread for good: one that outlived the time-out of Stop or Close is
    // woken by its stop event and joined before the decoder or the buffer goes away.
    void JoinStreamThread();
    // Fills ring bytes [at, at + length) from the decoder; false when the stream ended there.
    bool DecodePart(uint32_t at, uint32_t length);

    CFPK m_archive;
    OggVorbis_File m_stream{};
    bool m_streamOpen = false;
    uint32_t m_halfSize = 0;
    int m_currentSection = 0;
    platform::WAVEFORMATEX m_format;
    int32_t m_endState = 0;
    platform::IDirectSoundNotify* m_notify = nullptr;
    platform::Event m_position0Event;
    platform::Event m_halfEvent;
    platform::Event m_stopEvent;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_looping{false};
    std::vector<uint8_t> m_ring;
    uint32_t m_writePosition = 0;
    uint32_t m_readPosition = 0;
    uint32_t m_endPosition = 0;
};
