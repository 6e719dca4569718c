/*
 * Streams an Ogg Vorbis entry of an archive into a sound buffer of two halves. Load opens the
 * entry through the vorbisfile callbacks and makes each half about half a second. It then decodes
 * 16-bit PCM ahead into a ring of six halves, from which FillHalf copies one half into the buffer
 * at a time. The streaming thread plays the buffer looping and refills the half that just played
 * on each notification. It stops at the end of the stream, on a stop request or when the buffer
 * stops. All instances share one process-wide mutex around each archive access made from the
 * callbacks.
 */
#include "engine/COGG.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/CDSObj.h"
#include "platform/Crash.h"
#include "platform/Thread.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// The process-wide read lock: created with the first COGG, deleted with the last.
struct ReadLockState {
    // The count of live COGG objects; the mutex exists only while it is above zero.
    int instances = 0;
    std::unique_ptr<std::mutex> lock;
};

ReadLockState& ReadLock() {
    static ReadLockState state;
    return state;
}

constexpr uint32_t kRingHalves = 6;
constexpr uint32_t kAllocatedHalves = 7;
// The streaming thread's wait per pass; on each timeout it checks whether the buffer still plays.
constexpr uint32_t kWaitMs = 50;
// How long Stop and Close wait for the thread to mark itself ended.
constexpr uint32_t kStopWaitMs = 2000;

template <bool Locked>
struct ArchiveGuard {
    ArchiveGuard() {
        // The locked callbacks hold the shared mutex for the whole archive call; the unlocked ones
        // take nothing.
        if (Locked) ReadLock().lock->lock();
    }
    ~ArchiveGuard() {
        if (Locked) ReadLock().lock->unlock();
    }
};

template <bool Locked>
size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    // Capped at INT_MAX because CFPK::Read takes an int count.
    size_t want = std::min<size_t>(size * count, INT_MAX);
    ArchiveGuard<Locked> guard;
    int n = static_cast<CFPK*>(source)->Read(ptr, static_cast<int>(want));
    // vorbisfile counts whole items: 10 bytes read with size 4 report 2; a failed read reports 0.
    return n > 0 ? static_cast<size_t>(n) / size : 0;
}

template <bool Locked>
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    // Only the three standard origins 0 to 2 are passed through to Seek.
    if (whence < 0 || whence > 2) return -1;
    ArchiveGuard<Locked> guard;
    // Entries are below 2 GB: the low 32 bits are the offset.
    auto offset32 = static_cast<int32_t>(static_cast<uint32_t>(offset));
    return static_cast<CFPK*>(source)->Seek(whence, offset32) ? 0 : -1;
}

template <bool Locked>
int CloseCallback(void* source) {
    ArchiveGuard<Locked> guard;
    // vorbisfile calls this from ov_clear, so clearing the stream also closes and deletes the
    // entry.
    static_cast<CFPK*>(source)->Close();
    static_cast<CFPK*>(source)->Delete();
    return 0;
}

template <bool Locked>
long TellCallback(void* source) {
    ArchiveGuard<Locked> guard;
    return static_cast<CFPK*>(source)->GetFilePosition();
}

}  // namespace

const ov_callbacks COGG::kLockedCallbacks = {ReadCallback<true>, SeekCallback<true>,
                                             CloseCallback<true>, TellCallback<true>};
const ov_callbacks COGG::kUnlockedCallbacks = {ReadCallback<false>, SeekCallback<false>,
                                               CloseCallback<false>, TellCallback<false>};

bool COGG::StreamFormat(OggVorbis_File& stream, WAVEFORMATEX& format) {
    // -1 asks for the info of the current logical stream.
    const vorbis_info* info = ov_info(&stream, -1);
    // Only mono or stereo, at a rate the sound buffer accepts.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 ||
        info->rate > static_cast<long>(DSBFREQUENCY_MAX))
        return false;
    format = WAVEFORMATEX{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(info->channels);
    format.nSamplesPerSec = static_cast<uint32_t>(info->rate);
    format.wBitsPerSample = 16;
    // Two bytes per channel per frame: stereo at 44,100 Hz gives a block of 4 and 176,400 bytes a
    // second.
    format.nBlockAlign = static_cast<uint16_t>(format.nChannels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return true;
}

COGG::COGG() {
    ReadLockState& state = ReadLock();
    // The first instance makes the mutex; the destructor that brings the count to zero deletes it.
    if (state.instances++ == 0) state.lock = std::make_unique<std::mutex>();
}

COGG::~COGG() {
    Stop();
    Close();
    // The buffer goes before the events its notifications point at.
    CDSBObj::Release();
    ReadLockState& state = ReadLock();
    if (--state.instances == 0) state.lock.reset();
}

bool COGG::Load(CDSObj* device, const char* entry, const char* archive) {
    // Any earlier stream is stopped and closed, and its buffer released, first.
    Release();
    auto fail = [this] {
        Close();
        return false;
    };
    if (!m_archive.Create(archive) || !m_archive.Open(entry)) return fail();
    // The locked callbacks are used, so every read of the entry holds the shared mutex.
    if (ov_open_callbacks(&m_archive, &m_stream, nullptr, 0, kLockedCallbacks) < 0) return fail();
    // Marked open so that a later failure's Close runs ov_clear.
    m_streamOpen = true;
    if (!StreamFormat(m_stream, m_format)) return fail();
    // Half a second, cut to whole frames so that the second half starts on a frame.
    uint32_t half = m_format.nAvgBytesPerSec / 2;
    // For 11,025 Hz mono: 22,050 / 2 = 11,025 bytes, cut to 11,024, or 5,512 two-byte frames.
    half -= half % m_format.nBlockAlign;
    if (half == 0 || !CreateBuffer(device, &m_format, 2 * half)) return fail();
    // Sized from m_halfSize, which CreateBuffer takes from the buffer's own size.
    m_ring.assign(static_cast<size_t>(kAllocatedHalves) * m_halfSize, 0);
    m_writePosition = m_readPosition = m_endPosition = 0;
    Decode();
    // Only the first half of the buffer is filled before play begins.
    FillHalf(0);
    return true;
}

bool COGG::CreateBuffer(CDSObj* device, const WAVEFORMATEX* format, uint32_t bytes) {
    if (!device || !device->CreateStreamBuffer(this, format, bytes)) return false;
    m_notify = m_buffer->QueryNotify();
    if (!m_notify) {
        // Without the notify interface, the buffer is released and loading fails.
        Release();
        return false;
    }
    m_halfSize = m_buffer->GetSize() / 2;
    // Events at the start, at the midpoint and on stop; the thread's wait tells them apart by
    // their order.
    const DSBPOSITIONNOTIFY positions[] = {
        {0, &m_position0Event},
        {m_halfSize, &m_halfEvent},
        {DSBPN_OFFSETSTOP, &m_stopEvent},
    };
    m_notify->SetNotificationPositions(positions);
    return true;
}

// Fills [at, at+length) of the ring from the stream. On the stream's end or an error, it
// zero-fills the rest, records where real data ended in m_endPosition and returns false.
bool COGG::DecodePart(uint32_t at, uint32_t length) {
    uint32_t filled = 0;
    while (filled < length) {
        // Little-endian (0), 16-bit (2), signed (1) samples.
        long n = ov_read(&m_stream, reinterpret_cast<char*>(m_ring.data() + at + filled),
                         static_cast<int>(length - filled), 0, 2, 1, &m_currentSection);
        if (n <= 0) {
            std::memset(m_ring.data() + at + filled, 0, length - filled);
            // An end exactly at offset 0 leaves m_endPosition at 0, which Decode then turns into
            // the ring's size.
            m_endPosition = at + filled;
            return false;
        }
        filled += static_cast<uint32_t>(n);
    }
    return true;
}

void COGG::Decode() {
    // Once the stream's end is recorded, nothing more is decoded.
    if (m_endPosition != 0) return;
    const uint32_t ring = kRingHalves * m_halfSize;
    if (m_writePosition == ring) m_writePosition = 0;
    if (m_readPosition == ring) m_readPosition = 0;
    // Equal positions mean an empty ring, so all of it is free.
    uint32_t space = m_readPosition > m_writePosition    ? m_readPosition - m_writePosition
                     : m_readPosition == m_writePosition ? ring
                                                         : ring - m_writePosition + m_readPosition;
    // One half always stays free between the writer and the reader.
    if (space <= m_halfSize) return;
    // With write at 4 halves and read at 1 of 6: space is 3 halves, less the free one leaves 2,
    // all before the ring's end.
    space -= m_halfSize;
    // Split at the ring's end into a part up to it and a part from offset 0.
    const uint32_t first = std::min(space, ring - m_writePosition);
    const uint32_t parts[2][2] = {{m_writePosition, first}, {0, space - first}};
    for (const auto& part : parts) {
        if (part[1] == 0) continue;
        bool more = DecodePart(part[0], part[1]);
        m_writePosition += part[1];
        if (m_writePosition == ring) m_writePosition = 0;
        if (more) continue;
        // Looping seeks back to the start and keeps decoding into the remaining space, dropping
        // the end mark DecodePart just set.
        if (m_looping) {
            ov_pcm_seek(&m_stream, 0);
            m_endPosition = 0;
            continue;
        }
        // An end at offset 0 is moved to the ring's size, since FillHalf compares the end against
        // read positions before they wrap.
        if (m_endPosition == 0) m_endPosition = ring;
        // Rounded up to a whole half so FillHalf's equality test can meet it: an end at 1.5 halves
        // becomes 2.
        m_endPosition = (m_endPosition + m_halfSize - 1) / m_halfSize * m_halfSize;
        return;
    }
}

bool COGG::FillHalf(int half) {
    const uint32_t offset = m_halfSize * static_cast<uint32_t>(half);
    // State 2: after the extra half has gone out, the next notification stops the buffer.
    if (m_endState > 1) {
        m_buffer->Stop();
        return true;
    }
    if (m_endState == 1) {
        // State 1: the last data half went out on the previous call, so this half is written with
        // no source data.
        m_endState = 2;
        WriteBuffer(offset, m_halfSize, nullptr, 0);
        return true;
    }
    WriteBuffer(offset, m_halfSize, m_ring.data() + m_readPosition, m_halfSize);
    m_readPosition += m_halfSize;
    // Reaching the rounded end mark sets state 1; after a write the read position is at least one
    // half, so it is compared before wrapping.
    m_endState = m_readPosition == m_endPosition ? 1 : 0;
    // Wrapped after the end test, so an end mark equal to the ring's size is still seen.
    if (m_readPosition == kRingHalves * m_halfSize) m_readPosition = 0;
    return true;
}

void COGG::StreamThread() {
    platform::NameThisThread("vx-ogg-stream");
    platform::ThreadCrashStack crashStack;
    if (m_buffer) {
        // Cleared before Play, so notifications left from earlier play are not taken as fresh.
        m_position0Event.Reset();
        m_halfEvent.Reset();
        m_stopEvent.Reset();
        m_buffer->Play(0, 0, DSBPLAY_LOOPING);
        for (;;) {
            // The result's index follows the array: start, midpoint, stop.
            uint32_t r = WaitForAnyEvent({&m_position0Event, &m_halfEvent, &m_stopEvent}, kWaitMs);
            // The notification names the half that has just played: refill it.
            if (r == WAIT_OBJECT_0) {
                FillHalf(1);
                Decode();
            } else if (r == WAIT_OBJECT_0 + 1) {
                FillHalf(0);
                Decode();
            } else if (r == WAIT_TIMEOUT) {
                // A timeout ends the loop once the buffer no longer plays.
                if (!IsPlaying()) break;
                platform::Sleep(1);
            } else {
                // The stop notification or a failed wait ends streaming.
                break;
            }
            // Stopping the buffer raises its stop notification, which ends the loop on a later
            // pass.
            if (m_stopRequested) m_buffer->Stop();
        }
        m_buffer->Stop();
    }
    m_position0Event.Reset();
    m_halfEvent.Reset();
    m_stopEvent.Reset();
    // Cleared last; Stop and Close poll this flag.
    m_running = false;
}

void COGG::JoinStreamThread() {
    if (!m_thread.joinable()) return;
    // The request and the stop event make the loop break on its next wait, so the join does not
    // hang on a playing buffer.
    m_stopRequested = true;
    m_stopEvent.Set();
    m_thread.join();
}

bool COGG::StartThread(bool looping) {
    // A thread still marked running refuses a new start; a finished one is joined below before the
    // new one starts.
    if (!m_buffer || m_running) return false;
    JoinStreamThread();
    if (looping && m_endPosition != 0) {
        // An ended stream starts again from its first sample: the ring and the buffer are
        // filled afresh, since what they hold is the end of the last play.
        ov_pcm_seek(&m_stream, 0);
        m_endPosition = 0;
        m_endState = 0;
        m_writePosition = m_readPosition = 0;
        m_buffer->SetCurrentPosition(0);
        // Set before the Decode below so decoding loops past the stream's end.
        m_looping = true;
        Decode();
        FillHalf(0);
    }
    m_looping = looping;
    m_stopRequested = false;
    // Set before the thread starts, so an immediate Stop waits for it.
    m_running = true;
    try {
        m_thread = std::thread(&COGG::StreamThread, this);
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

bool COGG::PlayLoop() {
    return StartThread(true);
}

bool COGG::Play() {
    return StartThread(false);
}

void COGG::Stop() {
    if (!m_buffer) return;
    // Stop only asks, then waits up to two seconds for the thread to mark itself ended; the next
    // start, rewind or close joins it.
    m_stopRequested = true;
    const uint32_t start = timeGetTime();
    while (m_running) {
        if (timeGetTime() - start >= kStopWaitMs) {
            m_running = false;
            return;
        }
        std::this_thread::yield();
    }
}

// Allowed only while no thread runs; the argument is unused. Seeks to the start and refills the
// ring and the first half as Load does.
bool COGG::Rewind(int) {
    if (!m_buffer || m_running) return false;
    JoinStreamThread();
    m_buffer->SetCurrentPosition(0);
    m_endState = 0;
    // Seeks by page to the start, where StartThread uses ov_pcm_seek.
    ov_pcm_seek_page(&m_stream, 0);
    m_writePosition = m_readPosition = m_endPosition = 0;
    Decode();
    FillHalf(0);
    return true;
}

// Waits up to two seconds in 2 ms sleeps for a running thread, then joins it and frees the ring,
// stream and archive; the sound buffer is left to Release and the destructor.
void COGG::Close() {
    if (m_running) {
        m_stopRequested = true;
        const uint32_t start = timeGetTime();
        while (m_running && timeGetTime() - start < kStopWaitMs) platform::Sleep(2);
        m_running = false;
    }
    JoinStreamThread();
    m_notify = nullptr;
    m_ring.clear();
    m_ring.shrink_to_fit();
    // ov_clear also runs the close callback, which closes and deletes the entry.
    if (m_streamOpen) ov_clear(&m_stream);
    m_streamOpen = false;
    m_stopRequested = false;
    m_looping = false;
    m_halfSize = 0;
    m_endState = 0;
    m_archive.Close();
    m_archive.Delete();
    m_writePosition = m_readPosition = m_endPosition = 0;
}

// Stop, then Close, then the buffer, in the same order as the destructor.
void COGG::Release() {
    Stop();
    Close();
    CDSBObj::Release();
}
