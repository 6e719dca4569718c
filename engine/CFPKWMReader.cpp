/*
 * Runs a media playback over an archive stream as a reader driven by statuses. Open, Start, Stop
 * and Close each call OnStatus with their status, which stores the result and sets the status
 * event, and each then waits on that event. OnStatus also tracks whether the movie is playing. At
 * the end of the file, when looping and no stop was asked, it calls Restart, which sets the flag
 * that the end callback handed to the playback returns. Subclasses hook each step through the
 * On... virtuals and get pictures through OnSample.
 */
#include "engine/CFPKWMReader.h"

namespace {
constexpr HRESULT kResultFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kResultUnexpected = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT kResultFalse = 1;
// HRESULT_FROM_WIN32(WAIT_TIMEOUT)
constexpr HRESULT kResultTimeout = static_cast<HRESULT>(0x80070000u | platform::WAIT_TIMEOUT);
// How long Open and Close wait for their status, in milliseconds; Start and Stop wait without
// limit.
constexpr uint32_t kOpenWaitMs = 60000;
}  // namespace

CFPKWMReader::~CFPKWMReader() {
    // The thread calls back into this object: it ends before the members go.
    if (m_reader) m_reader->Close();
}

// The event is made in Open, so before the first Open every wait fails at once.
HRESULT CFPKWMReader::WaitForStatus(uint32_t ms) {
    if (!m_statusEvent) return kResultFail;
    return m_statusEvent->Wait(ms) ? 0 : kResultTimeout;
}

void CFPKWMReader::OnStatus(WMT_STATUS status, HRESULT result) {
    // Any other status is ignored: it neither sets the event nor touches the flags.
    if (status != WMT_OPENED && status != WMT_CLOSED && status != WMT_STARTED &&
        status != WMT_STOPPED && status != WMT_END_OF_FILE)
        return;
    // The result is stored before the event is set, so a caller woken in WaitForStatus reads this
    // status's result.
    m_statusResult = result;
    m_statusEvent->Set();
    if (status == WMT_STARTED || status == WMT_STOPPED) {
        m_playing = status == WMT_STARTED;
        // A start or a stop clears any pending stop request.
        m_stopRequested = false;
    } else if (status == WMT_END_OF_FILE) {
        // A looping movie starts over unless Stop set m_stopRequested; Restart sets
        // m_restartRequested, which the end callback set up in Open then returns.
        if (m_looping && !m_stopRequested) {
            Restart(m_rate);
        } else {
            m_playing = false;
        }
    }
}

void CFPKWMReader::OnSample(uint32_t, const platform::VideoFrame&) {}

// Only records the request: the playback starts over when the end callback returns the flag set
// here, after OnRestart has run.
void CFPKWMReader::Restart(float rate) {
    m_statusResult = 0;
    m_looping = true;
    m_rate = rate;
    m_stopRequested = false;
    OnRestart();
    m_restartRequested = true;
}

// The output bookkeeping is reset first, so a failed open leaves no stale video or audio flags.
HRESULT CFPKWMReader::Open(const char* entry) {
    m_statusResult = 0;
    m_playing = false;
    m_hasVideo = m_hasAudio = false;
    m_outputCount = 0;
    m_videoFormat = WMVideoFormat{};
    // An earlier playback is closed before the stream under it is reopened.
    if (m_reader) m_reader->Close();
    // The stream object is kept across opens; only Close drops it.
    if (!m_stream) m_stream = std::make_unique<CFPKStream>();
    if (HRESULT result = m_stream->Open(entry); result != 0) return result;
    if (!m_statusEvent) m_statusEvent = std::make_unique<platform::Event>(false, false);
    // Cleared so that a status left from an earlier call cannot satisfy the wait below.
    m_statusEvent->Reset();

    m_reader = std::make_unique<platform::MediaPlayback>();
    auto decoder = std::make_unique<platform::MediaDecoder>();
    bool opened = decoder->Open(*m_stream);
    // The decoder opens on this thread, so the status is reported at once and the wait below
    // returns without delay.
    OnStatus(WMT_OPENED, opened ? 0 : kResultFail);
    if (HRESULT wait = WaitForStatus(kOpenWaitMs); wait != 0) return wait;
    // A failed decoder open drops the new playback but leaves the stream open.
    if (m_statusResult != 0) {
        m_reader.reset();
        return m_statusResult;
    }
    // The outputs: the video first, then the sound.
    if (decoder->HasVideo()) {
        m_hasVideo = true;
        // Output numbers count up from 0 in the order found: with both, video is 0 and audio 1;
        // with audio only, audio is 0.
        m_videoOutput = m_outputCount++;
        m_videoFormat.width = decoder->Width();
        m_videoFormat.height = decoder->Height();
        m_videoFormat.rcTarget = {0, 0, decoder->Width(), decoder->Height()};
    }
    if (decoder->HasAudio()) {
        m_hasAudio = true;
        m_audioOutput = m_outputCount++;
    }
    // Movie CGs play without sound: the sound output's samples are not wanted.
    m_reader->Open(
        std::move(decoder), nullptr,
        [this](const platform::VideoFrame& frame) { OnSample(m_videoOutput, frame); },
        [this] {
            // Cleared before OnStatus so that only a Restart made during this end of file is
            // reported; the exchange clears it again for the next end.
            m_restartRequested = false;
            OnStatus(WMT_END_OF_FILE, 0);
            return m_restartRequested.exchange(false);
        });
    OnOpened();
    return 0;
}

HRESULT CFPKWMReader::Start(bool loop, float rate) {
    if (!m_reader) return kResultUnexpected;
    m_looping = loop;
    m_statusResult = 0;
    m_rate = rate;
    m_stopRequested = false;
    OnStart();
    m_reader->Stop();  // from the beginning
    // STARTED is reported before Run, so m_playing is already true and the event already set; the
    // wait below returns at once.
    OnStatus(WMT_STARTED, 0);
    m_reader->Run(rate);
    if (HRESULT wait = WaitForStatus(platform::INFINITE); wait != 0) return wait;
    return 0;
}

HRESULT CFPKWMReader::Stop() {
    // When nothing is open, Stop returns 1 rather than an error.
    if (!m_reader) return kResultFalse;
    // Set before stopping so that an end of file arriving meanwhile does not restart a looping
    // movie.
    m_stopRequested = true;
    OnStop();
    m_reader->Stop();
    OnStatus(WMT_STOPPED, 0);
    return WaitForStatus(platform::INFINITE);
}

HRESULT CFPKWMReader::Close() {
    if (!m_reader) return kResultFalse;
    OnClose();
    m_reader->Close();
    OnStatus(WMT_CLOSED, 0);
    // The playback and stream are dropped only after the status arrives; on a timeout both are
    // kept.
    if (HRESULT wait = WaitForStatus(kOpenWaitMs); wait != 0) return wait;
    m_reader.reset();
    m_stream.reset();
    m_playing = false;
    return 0;
}

// Without video, every output number, 0 included, has no format.
const WMVideoFormat* CFPKWMReader::GetOutputFormat(uint32_t output) const {
    return m_hasVideo && output == m_videoOutput ? &m_videoFormat : nullptr;
}

const WMVideoFormat* CFPKWMReader::GetVideoFormat() const {
    return GetOutputFormat(m_videoOutput);
}
