/*
 * Picks the sound object for an entry from its file extension: ".ogg" in any letter case gets a
 * COGG and anything else a CDSBSObj. Playback calls then go through m_active.
 */
#include "engine/CSoundWrap.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// The extension of the entry's file name: from its last dot, at most 255 characters.
std::string Extension(const char* entry) {
    const char* name = entry;
    // Both separator kinds count, so in "dir.a/file" the dot of the directory is ignored and there
    // is no extension.
    for (const char* p = entry; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(dot).substr(0, 255) : std::string();
}

}  // namespace

CSoundWrap::~CSoundWrap() {
    ReleaseObjects();
}

void CSoundWrap::ReleaseObjects() {
    if (m_ogg) {
        m_ogg->Release();
        m_ogg.reset();
    }
    if (m_wav) {
        m_wav->Release();
        m_wav.reset();
    }
    m_active = nullptr;
}

bool CSoundWrap::Open(CDSObj* device, const char* entry, const char* archive) {
    // A null entry still releases the previous object first, leaving the channel empty.
    if (m_active) ReleaseObjects();
    if (!entry) return false;
    if (strcasecmp(Extension(entry).c_str(), ".ogg") == 0) {
        m_ogg = std::make_unique<COGG>();
        m_active = m_ogg.get();
    } else {
        m_wav = std::make_unique<CDSBSObj>();
        m_active = m_wav.get();
    }
    return m_active->Load(device, entry, archive);
}

bool CSoundWrap::IsPlaying() {
    return m_active && m_active->IsPlaying();
}

void CSoundWrap::Stop() {
    if (m_active) m_active->Stop();
}

bool CSoundWrap::PlayLoop() {
    return m_active && m_active->PlayLoop();
}
