/*
 * Owns the DirectSound object and its primary buffer and makes secondary buffers for sound
 * objects. Create opens the device and gets a primary buffer through TryCombinations. The
 * placement and controls that primary gets limit every later buffer: CreateSoundBuffer and
 * CreateStreamBuffer ask only for those controls, and for hardware only when the primary has it.
 * Each created buffer goes into the object's m_buffer, with its flags recorded through
 * SetBufferFlags.
 */
#include "engine/CDSObj.h"

#include "engine/CDSBObj.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

using namespace platform;

namespace {

// Placements in the order tried: hardware, then software, then the device's own choice; a subspan
// from 1 or 2 drops the leading entries.
constexpr uint32_t kLocations[] = {DSBCAPS_LOCHARDWARE, DSBCAPS_LOCSOFTWARE, 0};

}  // namespace

CDSObj::~CDSObj() {
    Release();
}

bool CDSObj::TryCombinations(const WAVEFORMATEX* format, uint32_t bytes, uint32_t baseFlags,
                             std::span<const uint32_t> locations, bool volume, bool pan,
                             bool frequency, std::unique_ptr<IDirectSoundBuffer>& out,
                             uint32_t& flags) {
    // Each control list holds the control flag (when offered) and then "none".
    const uint32_t volumes[] = {DSBCAPS_CTRLVOLUME, 0};
    const uint32_t pans[] = {DSBCAPS_CTRLPAN, 0};
    const uint32_t frequencies[] = {DSBCAPS_CTRLFREQUENCY, 0};
    // Location is the outer loop, then volume, pan and frequency, each tried with the control
    // before without it; a control not offered starts at "none". Example: all three offered at one
    // location gives 8 tries, the first with every control.
    for (uint32_t location : locations)
        for (size_t v = volume ? 0 : 1; v < 2; ++v)
            for (size_t p = pan ? 0 : 1; p < 2; ++p)
                for (size_t f = frequency ? 0 : 1; f < 2; ++f) {
                    DSBUFFERDESC desc;
                    desc.dwFlags = baseFlags | location | volumes[v] | pans[p] | frequencies[f];
                    desc.dwBufferBytes = bytes;
                    desc.lpwfxFormat = format;
                    if (m_directSound->CreateSoundBuffer(desc, out) == DS_OK) {
                        // The flags of the buffer that was made go back to the caller, who learns
                        // its controls from them.
                        flags = desc.dwFlags;
                        return true;
                    }
                }
    return false;
}

bool CDSObj::Create(void* window, bool tryHardware) {
    // Creating again first releases the device already held.
    if (m_created) Release();
    bool ok = DirectSoundCreate(m_directSound) == DS_OK &&
              m_directSound->SetCooperativeLevel(window, DSSCL_PRIORITY) == DS_OK;
    uint32_t flags = 0;
    std::span<const uint32_t> locations(kLocations);
    // Without hardware, only the last entry, 0, is tried.
    if (!tryHardware) locations = locations.subspan(2);
    // The primary buffer takes no format or size, and the controls it gets become m_hasVolume,
    // m_hasPan and m_hasFrequency for every secondary buffer.
    ok = ok && TryCombinations(nullptr, 0, DSBCAPS_PRIMARYBUFFER, locations, true, true, true,
                               m_primary, flags);
    ok = ok && m_primary->GetFormat(m_primaryFormat) == DS_OK;
    if (!ok) {
        m_primary.reset();
        m_directSound.reset();
        m_created = false;
        m_window = nullptr;
        return false;
    }
    m_window = window;
    m_created = true;
    m_inHardware = (flags & DSBCAPS_LOCHARDWARE) != 0;
    m_hasVolume = (flags & DSBCAPS_CTRLVOLUME) != 0;
    m_hasPan = (flags & DSBCAPS_CTRLPAN) != 0;
    m_hasFrequency = (flags & DSBCAPS_CTRLFREQUENCY) != 0;
    Trace("情報：プライマリバッファフォーマット [%d Hz / %dBit / %s]\n"_sj,
          static_cast<int>(m_primaryFormat.nSamplesPerSec), m_primaryFormat.wBitsPerSample,
          m_primaryFormat.nChannels == 1 ? "Mono" : "Stereo");
    return true;
}

void CDSObj::Release() {
    if (!m_created) return;
    m_primary->Stop();
    m_primary.reset();
    m_directSound.reset();
    m_created = false;
}

bool CDSObj::CreateSoundBuffer(CDSBObj* object, const WAVEFORMATEX* format, uint32_t bytes) {
    if (!m_directSound) return false;
    // The object's old buffer is released before the new one takes m_buffer.
    object->Release();
    std::span<const uint32_t> locations(kLocations);
    // Hardware is tried only when the primary got it, with software and 0 still left after it.
    locations = locations.subspan(m_inHardware ? 0 : 1);
    uint32_t flags = 0;
    if (!TryCombinations(format ? format : &m_primaryFormat, bytes,
                         DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS, locations, m_hasVolume,
                         m_hasPan, m_hasFrequency, object->m_buffer, flags))
        return false;
    object->SetBufferFlags(flags);
    // Only static buffers record their placement here; CreateStreamBuffer does not set
    // m_inHardware.
    object->m_inHardware = (flags & DSBCAPS_LOCHARDWARE) != 0;
    return true;
}

bool CDSObj::CreateStreamBuffer(CDSBObj* object, const WAVEFORMATEX* format, uint32_t bytes) {
    if (!m_directSound) return false;
    // The base Release is called by name, so a streaming object's own Release, which stops and
    // joins its thread, is not run here.
    object->CDSBObj::Release();
    // A stream buffer gets a single placement, so there is one attempt per control combination:
    // with a hardware primary it is static with no location flag, otherwise software.
    const uint32_t location[] = {m_inHardware ? DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_STATIC
                                              : DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_LOCSOFTWARE};
    uint32_t flags = 0;
    if (!TryCombinations(format ? format : &m_primaryFormat, bytes,
                         DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS, location, m_hasVolume,
                         m_hasPan, m_hasFrequency, object->m_buffer, flags))
        return false;
    object->SetBufferFlags(flags);
    return true;
}
