/*
 * Wraps one secondary buffer. Load reads an archive entry through CFPK and the RIFF scanner,
 * converts non-PCM data to PCM with CWaveConv, asks the device for a buffer of the data's size and
 * writes the samples in. CDSObj fills m_buffer and calls SetBufferFlags, which records the
 * controls the buffer was created with; the setters skip any control it lacks. Release frees the
 * buffer and clears those flags, and each Load starts with it.
 */
#include "engine/CDSBObj.h"

#include <algorithm>
#include <cstring>

#include "engine/CDSObj.h"
#include "engine/CFPK.h"
#include "engine/CWaveConv.h"
#include "engine/Cp932Literal.h"
#include "engine/RiffScanner.h"
#include "engine/Trace.h"

using namespace platform;

CDSBObj::~CDSBObj() = default;

void CDSBObj::SetBufferFlags(uint32_t flags) {
    // Until this flag is set, the play and control calls return success without acting, and Stop
    // does nothing.
    m_created = true;
    m_hasVolume = (flags & DSBCAPS_CTRLVOLUME) != 0;
    m_hasPan = (flags & DSBCAPS_CTRLPAN) != 0;
    m_hasFrequency = (flags & DSBCAPS_CTRLFREQUENCY) != 0;
}

bool CDSBObj::WriteBuffer(uint32_t offset, uint32_t size, const uint8_t* data, uint32_t bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (m_buffer->Lock(offset, size, &p1, &n1, &p2, &n2, 0) != DS_OK) return false;
    WAVEFORMATEX f;
    m_buffer->GetFormat(f);
    // 8-bit PCM is unsigned, so its silence is 0x80; wider samples are signed and silent at 0.
    const uint8_t silence = f.wBitsPerSample == 8 ? 0x80 : 0x00;
    uint8_t* parts[] = {static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p2)};
    uint32_t sizes[] = {n1, n2};
    // A lock that runs past the buffer end comes back as two regions. Data fills the first region,
    // then the second, and each region's tail past the data is silence. Example: 100 bytes into
    // regions of 80 and 40 gives 80 copied, then 20 copied and 20 silent.
    for (int i = 0; i < 2; ++i) {
        uint32_t n = std::min(bytes, sizes[i]);
        if (n) std::memcpy(parts[i], data, n);
        if (sizes[i] > n) std::memset(parts[i] + n, silence, sizes[i] - n);
        data += n;
        bytes -= n;
    }
    m_buffer->Unlock(p1, n1, p2, n2);
    return true;
}

bool CDSBObj::IsPlaying() {
    if (!m_buffer) return false;
    uint32_t status = 0;
    m_buffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

bool CDSBObj::Rewind(int) {
    if (!m_buffer) return false;
    Stop();
    m_buffer->SetCurrentPosition(0);
    return true;
}

bool CDSBObj::SetFrequency(uint32_t hz) {
    // A control the buffer lacks counts as success, so callers need not know which controls the
    // device offered.
    if (!m_created || !m_hasFrequency) return true;
    return m_buffer->SetFrequency(hz) == DS_OK;
}

bool CDSBObj::SetPan(int32_t pan) {
    if (!m_created || !m_hasPan) return true;
    return m_buffer->SetPan(pan) == DS_OK;
}

bool CDSBObj::SetVolume(int32_t volume) {
    if (!m_created || !m_hasVolume) return true;
    return m_buffer->SetVolume(volume) == DS_OK;
}

void CDSBObj::Stop() {
    if (m_created) m_buffer->Stop();
}

bool CDSBObj::PlayLoop() {
    if (!m_created) return true;
    return m_buffer->Play(0, 0, DSBPLAY_LOOPING) == DS_OK;
}

bool CDSBObj::Play() {
    if (!m_created) return true;
    return m_buffer->Play(0, 0, 0) == DS_OK;
}

bool CDSBObj::Load(CDSObj* device, const char* entry, const char* archive) {
    Release();
    CFPK reader;
    RiffWave wave;
    // The reader is closed and deleted straight after the scan; everything after it works on
    // wave.data alone.
    bool ok = reader.Create(archive) && reader.Open(entry);
    if (ok) {
        FpkRiffSource source(reader);
        ok = ScanRiffWave(source, true, wave);
    }
    reader.Close();
    reader.Delete();
    WaveFormat format;
    ok = ok && WaveFormat::Parse(wave.format, format);
    if (ok && format.wfx.wFormatTag != WAVE_FORMAT_PCM) {
        WaveDescriptor source{&format, static_cast<uint32_t>(wave.data.size()), wave.data.data()};
        ConvertedWave converted;
        ok = CWaveConv().Convert(&converted, &source);
        if (ok) {
            format = std::move(converted.format);
            wave.data = std::move(converted.data);
        }
    }
    // A zero byte rate is refused before a buffer is asked for.
    ok = ok && format.wfx.nAvgBytesPerSec != 0;
    ok = ok && CreateBuffer(device, &format.wfx, static_cast<uint32_t>(wave.data.size()));
    if (!ok) {
        Trace("失敗：CDSBObj::Load ファイルの読み込みに失敗した(%s/%s)\n"_sj, entry ? entry : "",
              archive ? archive : "");
        return false;
    }
    // A buffer that cannot be locked stays silent; the sound still counts as loaded.
    WriteBuffer(0, m_buffer->GetSize(), wave.data.data(), static_cast<uint32_t>(wave.data.size()));
    return true;
}

void CDSBObj::Release() {
    if (!m_buffer) return;
    m_buffer->SetVolume(DSBVOLUME_MIN);
    m_buffer->Stop();
    m_buffer.reset();
    // With every flag false, the setters and play calls do nothing until a new buffer is made.
    m_created = m_inHardware = m_hasPan = m_hasVolume = m_hasFrequency = false;
}

bool CDSBObj::CreateBuffer(CDSObj* device, const WAVEFORMATEX* format, uint32_t bytes) {
    // A null device fails; otherwise the device releases this object and puts the new buffer into
    // m_buffer.
    return device && device->CreateSoundBuffer(this, format, bytes);
}
