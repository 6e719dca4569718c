/*
 * Double-buffers movie frames in two textures. On the reader thread, OnSample picks a buffer with
 * BeginFrameWrite, copies the frame into it and stamps it through EndFrameWrite with a rising
 * counter. On the render thread, AcquireFrame takes the newest stamped buffer that is not being
 * written and holds it until ReleaseFrame. m_lock guards this shared state, and a stamp of -1
 * marks an empty buffer. While m_invalid is set (device lost or closing), samples are dropped.
 */
#include "engine/CFPKWMDX9Reader.h"

#include <mutex>

#include "engine/MovieFrame.h"

CFPKWMDX9Reader::~CFPKWMDX9Reader() {
    // The reader thread writes into the buffers: it ends before they go.
    Close();
}

bool CFPKWMDX9Reader::CreateBuffer(int index) {
    return m_frameBuffers[index].Create(m_device, m_videoWidth, m_videoHeight, false, false,
                                        D3DFMT_X8R8G8B8);
}

void CFPKWMDX9Reader::OnOpened() {
    if (!m_device) return;
    std::lock_guard lock(m_lock);
    const WMVideoFormat* format = GetVideoFormat();
    if (!format) return;
    m_videoWidth = format->width;
    m_videoHeight = format->height;
    m_targetRect = format->rcTarget;
    CreateBuffer(0);
    CreateBuffer(1);
    m_invalid = false;
}

void CFPKWMDX9Reader::OnStart() {
    std::lock_guard lock(m_lock);
    m_frameStamps[0] = m_frameStamps[1] = -1;
}

void CFPKWMDX9Reader::OnSample(uint32_t output, const platform::VideoFrame& frame) {
    std::lock_guard lock(m_lock);
    if (output != m_videoOutput || m_invalid || !m_device || !GetVideoFormat()) return;
    CDD9Texture* target = nullptr;
    if (!BeginFrameWrite(&target)) return;
    if (CopyFrameToTexture(frame, *target)) {
        EndFrameWrite();
    } else {
        m_writing = -1;  // dropped; the next sample tries again
    }
}

bool CFPKWMDX9Reader::BeginFrameWrite(CDD9Texture** out) {
    *out = nullptr;
    if (m_writing != -1) return false;
    int index;
    if (m_held != -1) {
        // The render thread holds one buffer, so the other is written.
        index = 1 - m_held;
    } else {
        // With nothing held, the older buffer is overwritten: stamps {5,6} give 0, {3,-1} give 1,
        // and {-1,-1} give 0.
        index = m_frameStamps[1] < m_frameStamps[0] ? 1 : 0;
    }
    // A buffer with no tiles, for example one released by OnDeviceLost, is created again before
    // use.
    if (m_frameBuffers[index].m_tiles.empty() && !CreateBuffer(index)) return false;
    m_writing = index;
    *out = &m_frameBuffers[index];
    return true;
}

void CFPKWMDX9Reader::EndFrameWrite() {
    m_frameStamps[m_writing] = static_cast<int32_t>(m_nextStamp++);
    m_writing = -1;
}

bool CFPKWMDX9Reader::AcquireFrame(CDD9Texture** out) {
    std::lock_guard lock(m_lock);
    *out = nullptr;
    if (m_held != -1) return false;
    int best = -1;
    // A buffer still being written is never handed out; of the two, the larger stamp wins.
    if (m_writing != 0 && m_frameStamps[0] >= 0) best = 0;
    if (m_writing != 1 && m_frameStamps[1] >= 0 &&
        (best == -1 || m_frameStamps[1] > m_frameStamps[0]))
        best = 1;
    if (best == -1) return false;
    m_held = best;
    *out = &m_frameBuffers[best];
    return true;
}

void CFPKWMDX9Reader::ReleaseFrame() {
    std::lock_guard lock(m_lock);
    m_held = -1;
}

void CFPKWMDX9Reader::OnStop() {
    std::lock_guard lock(m_lock);
    // Only the newest frame survives a stop. The stamps are equal only when both are -1.
    if (m_frameStamps[0] > m_frameStamps[1]) {
        m_frameStamps[1] = -1;
    } else if (m_frameStamps[1] > m_frameStamps[0]) {
        m_frameStamps[0] = -1;
    } else {
        m_frameStamps[0] = m_frameStamps[1] = -1;
    }
}

void CFPKWMDX9Reader::OnDeviceLost() {
    m_wasPlaying = IsPlaying();
    std::lock_guard lock(m_lock);
    m_invalid = true;
    for (CDD9Texture& buffer : m_frameBuffers) buffer.Release();
}

bool CFPKWMDX9Reader::OnDeviceRestored(CD3D9* device) {
    std::lock_guard lock(m_lock);
    m_device = device;
    bool ok = m_frameBuffers[0].Restore(device);
    // Restore runs before the && so the second buffer is restored even if the first fails.
    ok = m_frameBuffers[1].Restore(device) && ok;
    if (ok) m_invalid = false;
    return ok;
}

HRESULT CFPKWMDX9Reader::Close() {
    if (IsPlaying()) Stop();
    {
        std::lock_guard lock(m_lock);
        // Setting m_invalid before the base Close makes any late OnSample return without writing.
        m_invalid = true;
    }
    HRESULT result = CFPKWMReader::Close();
    std::lock_guard lock(m_lock);
    for (CDD9Texture& buffer : m_frameBuffers) buffer.Release();
    m_frameStamps[0] = m_frameStamps[1] = -1;
    m_writing = m_held = -1;
    return result;
}
