/*
 * Streams a WAV entry through a buffer of two halves. Load opens the entry in m_archive and sizes
 * a chunk. It creates a notifying buffer that holds two converted chunks and fills the first half.
 * Play and PlayLoop start StreamThread, which plays the buffer looping and, on each notification,
 * refills the half that has just finished through FillHalf. Stop sets m_stopRequested and waits
 * for the thread; JoinStreamThread joins it before the file or the buffer goes. A file of at most
 * one chunk plays as a plain buffer.
 */
#include "engine/CDSBSObj.h"

#include "engine/CDSObj.h"
#include "engine/Cp932Literal.h"
#include "engine/RiffScanner.h"
#include "engine/Trace.h"
#include "platform/Crash.h"
#include "platform/Thread.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// A chunk is the largest multiple of the block size not above this, or a single block when one
// block is larger.
constexpr int32_t kChunkBytes = 8192;
// Byte 24 of an MPEG layer-3 format: the nominal frame size, its block for chunking.
constexpr uint32_t kMp3BlockSizeOffset = 24;
// Stop waits this many milliseconds for the thread; a thread still running after that is ended by
// JoinStreamThread.
constexpr uint32_t kStopWaitMs = 10000;

}  // namespace

CDSBSObj::CDSBSObj() = default;

CDSBSObj::~CDSBSObj() {
    // Stop and CloseFile end the stream thread before any member it uses is destroyed.
    Stop();
    CloseFile();
    // The buffer goes before the events its notifications point at.
    CDSBObj::Release();
}

bool CDSBSObj::ConvertSource(const uint8_t*& data, uint32_t& bytes) {
    // PCM needs no conversion, and an empty chunk has nothing to convert; both are passed on as
    // the read buffer itself.
    if (m_fileFormat.wfx.wFormatTag == WAVE_FORMAT_PCM || m_sourceBytes == 0) {
        data = m_readBuffer.data();
        bytes = m_sourceBytes;
        return true;
    }
    WaveDescriptor source{&m_fileFormat, m_sourceBytes, m_readBuffer.data()};
    if (!m_converter.Convert(&m_converted, &source)) return false;
    data = m_converted.data.data();
    // The converted size, not the source size, is what gets written to the buffer.
    bytes = m_converted.bytes;
    return true;
}

bool CDSBSObj::Load(CDSObj* device, const char* entry, const char* archive) {
    Stop();
    CloseFile();
    Release();
    m_archive.Delete();
    m_dataOffset = m_dataSize = 0;
    m_converted = ConvertedWave{};
    Release();

    auto fail = [&] {
        Trace("失敗：CDSBSObj::Load ファイルの読み込みに失敗した(%s/%s)\n"_sj, entry ? entry : "",
              archive ? archive : "");
        CloseFile();
        Release();
        return false;
    };
    if (!m_archive.Create(archive) || !m_archive.Open(entry)) return fail();
    RiffWave wave;
    FpkRiffSource source(m_archive);
    if (!ScanRiffWave(source, false, wave) || !WaveFormat::Parse(wave.format, m_fileFormat))
        return fail();
    m_dataOffset = wave.dataOffset;
    m_dataSize = wave.dataSize;

    // Keeps each chunk a whole number of blocks; for MPEG layer 3 the block is the frame size
    // stored in the format.
    uint16_t block = m_fileFormat.wfx.nBlockAlign;
    if (m_fileFormat.wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3 &&
        !m_fileFormat.ReadU16At(kMp3BlockSizeOffset, block))
        return fail();
    if (block == 0) return fail();
    // Example: a block of 4 gives 8192; a block of 3000 gives 8192 - 2192 = 6000; a block of 10000
    // gives 10000.
    m_chunkSize = block > kChunkBytes ? block : kChunkBytes - kChunkBytes % block;
    // Data shorter than a chunk is read whole: the chunk shrinks to the data size and no stream
    // thread is used.
    m_wholeFile = m_chunkSize > m_dataSize;
    if (m_wholeFile) m_chunkSize = m_dataSize;

    m_readBuffer.assign(static_cast<size_t>(m_chunkSize), 0);
    if (!m_archive.Seek(0, m_dataOffset)) return fail();
    // A failed read counts as 0 bytes, while m_sourceBytes is still set to the full chunk size.
    m_bytesRead = std::max(0, m_archive.Read(m_readBuffer.data(), m_chunkSize));
    m_sourceBytes = static_cast<uint32_t>(m_chunkSize);
    const uint8_t* pcm = nullptr;
    uint32_t pcmBytes = 0;
    if (!ConvertSource(pcm, pcmBytes)) return fail();
    const WaveFormat& format =
        m_fileFormat.wfx.wFormatTag == WAVE_FORMAT_PCM ? m_fileFormat : m_converted.format;
    if (format.wfx.nAvgBytesPerSec == 0) return fail();
    WAVEFORMATEX bufferFormat = format.wfx;
    // The buffer holds two converted chunks, one for each half; a compressed file takes the
    // converted format.
    if (!CreateBuffer(device, &bufferFormat, 2 * pcmBytes)) return fail();
    // Only the first half is filled here; the notification at offset 0 later makes the thread
    // refill the second half.
    WriteBuffer(0, static_cast<uint32_t>(m_halfSize), pcm, pcmBytes);
    m_converted = ConvertedWave{};
    // A whole file lives only in the buffer, so the read buffer is freed; a chunk size of 0 also
    // makes Rewind refuse.
    if (m_wholeFile) {
        m_readBuffer.clear();
        m_chunkSize = 0;
    }
    return true;
}

bool CDSBSObj::CreateBuffer(CDSObj* device, const WAVEFORMATEX* format, uint32_t bytes) {
    Release();
    if (!device || !device->CreateStreamBuffer(this, format, bytes)) return false;
    m_notify = m_buffer->QueryNotify();
    // Without a notify interface the halves cannot be refilled, so the buffer is given up.
    if (!m_notify) {
        Release();
        return false;
    }
    m_halfSize = static_cast<int32_t>(m_buffer->GetSize() / 2);
    // Reaching offset 0 means the second half has played, and reaching the midpoint means the
    // first half has. The stop position fires when the buffer stops, which ends the thread's loop.
    const DSBPOSITIONNOTIFY positions[] = {
        {0, &m_position0Event},
        {static_cast<uint32_t>(m_halfSize), &m_halfEvent},
        {DSBPN_OFFSETSTOP, &m_stopEvent},
    };
    m_notify->SetNotificationPositions(positions);
    return true;
}

bool CDSBSObj::StartThread(bool looping) {
    m_looping = looping;
    m_stopRequested = false;
    m_stopped = false;
    // Only one stream thread works on an object: a running one goes on with the new flag.
    if (m_running) return true;
    // A finished thread that was never joined is joined first, because assigning over a joinable
    // std::thread calls std::terminate.
    JoinStreamThread();
    m_running = true;
    try {
        m_thread = std::thread(&CDSBSObj::StreamThread, this);
    } catch (const std::system_error&) {
        m_running = false;
        m_stopped = true;
        return false;
    }
    return true;
}

bool CDSBSObj::Play() {
    // m_halfSize is 0 until a buffer has been created, and again after CloseFile.
    if (m_halfSize == 0) return false;
    if (m_wholeFile) return CDSBObj::Play();
    return StartThread(false);
}

bool CDSBSObj::PlayLoop() {
    if (m_halfSize == 0 || !m_buffer) return false;
    if (m_wholeFile) return CDSBObj::PlayLoop();
    return StartThread(true);
}

void CDSBSObj::StreamThread() {
    platform::NameThisThread("vx-sound-stream");
    platform::ThreadCrashStack crashStack;
    if (!m_buffer) {
        m_stopped = true;
        m_running = false;
        return;
    }
    // The events are cleared so that a notification left over from an earlier run does not trigger
    // a refill.
    m_endCounter = 0;
    m_position0Event.Reset();
    m_halfEvent.Reset();
    m_stopEvent.Reset();
    // The buffer always plays looping; for a file that does not loop, FillHalf writes silent
    // halves and then asks for the stop.
    m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    bool refillFailed = false;
    for (;;) {
        uint32_t r = WaitForAnyEvent({&m_position0Event, &m_halfEvent, &m_stopEvent}, INFINITE);
        // The notification names the half that has just played: refill it.
        int half;
        if (r == WAIT_OBJECT_0) {
            half = 1;
        } else if (r == WAIT_OBJECT_0 + 1) {
            half = 0;
        } else {
            // The stop event or a failed wait ends the loop.
            break;
        }
        // A requested stop halts the buffer, and the loop goes on waiting until the stop
        // notification ends it.
        if (m_stopRequested) {
            m_buffer->Stop();
        } else if (!FillHalf(half)) {
            refillFailed = true;
            break;
        }
    }
    // A refill that failed leaves stale halves in a looping buffer: silence them by stopping.
    if (refillFailed) m_buffer->Stop();
    m_stopped = true;
    m_running = false;
}

bool CDSBSObj::FillHalf(int half) {
    const uint32_t offset = static_cast<uint32_t>(m_halfSize) * static_cast<uint32_t>(half);
    // Once a file that does not loop has ended, two halves are written silent (counter 1, then 2);
    // at 3 a stop is requested, after the last data and both silent halves have gone to the
    // buffer.
    if (m_endCounter > 0) {
        if (m_endCounter == 3) {
            m_endCounter = 0;
            m_stopRequested = true;
            return true;
        }
        WriteBuffer(offset, static_cast<uint32_t>(m_halfSize), nullptr, 0);
        ++m_endCounter;
        return true;
    }
    const int32_t remaining = m_dataSize - m_bytesRead;
    if (m_chunkSize <= remaining) {
        m_bytesRead += std::max(0, m_archive.Read(m_readBuffer.data(), m_chunkSize));
        m_sourceBytes = static_cast<uint32_t>(m_chunkSize);
    } else {
        // Less than a full chunk remains: the tail is read first.
        m_lastRead = std::max(0, m_archive.Read(m_readBuffer.data(), remaining));
        if (m_looping) {
            // The data start continues the chunk, so the loop has no gap.
            m_archive.Seek(0, m_dataOffset);
            m_bytesRead = std::max(
                0, m_archive.Read(m_readBuffer.data() + m_lastRead, m_chunkSize - m_lastRead));
            m_sourceBytes = static_cast<uint32_t>(m_chunkSize);
        } else {
            m_endCounter = 1;
            // Only the tail is converted, and WriteBuffer fills the rest of the half with silence.
            m_sourceBytes = static_cast<uint32_t>(m_lastRead);
        }
    }
    const uint8_t* pcm = nullptr;
    uint32_t pcmBytes = 0;
    if (!ConvertSource(pcm, pcmBytes)) return false;
    WriteBuffer(offset, static_cast<uint32_t>(m_halfSize), pcm, pcmBytes);
    m_converted = ConvertedWave{};
    return true;
}

void CDSBSObj::Stop() {
    // There is nothing to stop before a buffer exists.
    if (!m_created || m_halfSize == 0) return;
    if (m_wholeFile) {
        CDSBObj::Stop();
        return;
    }
    // Because the subtraction is unsigned, the time-out below still holds when timeGetTime wraps.
    m_stopRequested = true;
    // The thread stops the buffer at its next notification; wait for it to end.
    const uint32_t start = timeGetTime();
    while (m_running && timeGetTime() - start < kStopWaitMs) std::this_thread::yield();
}

void CDSBSObj::JoinStreamThread() {
    if (!m_thread.joinable()) return;
    // A running thread waits without a time-out, so it is told to stop and woken through its stop
    // event.
    if (m_running) {
        m_stopRequested = true;
        m_stopEvent.Set();
    }
    m_thread.join();
}

bool CDSBSObj::Rewind(int position) {
    // Only a stopped stream with no running thread and a read buffer can rewind, and only to 0;
    // whole files fail here because their chunk size is 0.
    if (!m_buffer || !m_stopped || m_running || m_chunkSize == 0 || position != 0) return false;
    JoinStreamThread();
    m_archive.Seek(0, m_dataOffset);
    m_bytesRead = 0;
    // A stream stopped on its way out must not start with its silent halves.
    m_endCounter = 0;
    m_buffer->SetCurrentPosition(0);
    // The first half is refilled from the data start, so the next Play begins with fresh data.
    m_sourceBytes = static_cast<uint32_t>(m_chunkSize);
    return FillHalf(0);
}

bool CDSBSObj::IsPlaying() {
    if (m_wholeFile) return CDSBObj::IsPlaying();
    // For a stream, playing means the thread has not yet set m_stopped.
    return !m_stopped;
}

void CDSBSObj::Release() {
    // Rewind acts only once the thread has ended; JoinStreamThread then ends any thread that
    // outlived Stop's wait, before the buffer goes.
    Stop();
    Rewind(0);
    m_notify = nullptr;
    JoinStreamThread();
    CDSBObj::Release();
}

void CDSBSObj::CloseFile() {
    // The thread is ended before the archive and the read buffer it uses are cleared.
    Stop();
    JoinStreamThread();
    m_fileFormat = WaveFormat{};
    m_readBuffer.clear();
    m_chunkSize = m_halfSize = m_bytesRead = m_lastRead = m_dataOffset = 0;
    m_sourceBytes = 0;
    m_wholeFile = false;
    m_converted = ConvertedWave{};
    m_archive.Close();
    m_archive.Delete();
}
