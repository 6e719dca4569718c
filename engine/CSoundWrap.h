// One sound channel of the game: it owns at most one sound object at a time, a streamed Ogg
// Vorbis object for ".ogg" entries and a streamed WAV object for every other entry.
#pragma once

#include <memory>

#include "engine/CDSBSObj.h"
#include "engine/COGG.h"

class CDSObj;

class CSoundWrap {
public:
    CSoundWrap() = default;
    virtual ~CSoundWrap();
    CSoundWrap(const CSoundWrap&) = delete;
    CSoundWrap& operator=(const CSoundWrap&) = delete;

    // Replaces the channel's object by one for `entry` and loads it. A failed load leaves the
    // object in place, empty.
    bool Open(CDSObj* device, const char* entry, const char* archive);
    bool IsPlaying();
    void Stop();
    bool PlayLoop();
    // Releases and deletes the channel's objects; the channel is empty afterwards.
    void ReleaseObjects();

    std::unique_ptr<COGG> m_ogg;
    std::unique_ptr<CDSBSObj> m_wav;
    // The object that plays (m_ogg or m_wav), or null when nothing is open. The sound calls use
    // it directly for Play, SetVolume, IsPlaying and Stop.
    CDSBObj* m_active = nullptr;
};
