// The sound device: the DirectSound object and its primary buffer. Sound objects get their
// secondary buffers from it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/dsound/DSound.h"

class CDSBObj;

class CDSObj {
public:
    CDSObj() = default;
    virtual ~CDSObj();
    CDSObj(const CDSObj&) = delete;
    CDSObj& operator=(const CDSObj&) = delete;

    // Opens the device for `window`; with tryHardware false no hardware buffer is asked for.
    bool Create(void* window, bool tryHardware);
    void Release();
    // A static secondary buffer for `object`; a null format means the primary format.
    bool CreateSoundBuffer(CDSBObj* object, const platform::WAVEFORMATEX* format, uint32_t bytes);
    // A secondary buffer with position notifications for the streaming objects.
    bool CreateStreamBuffer(CDSBObj* object, const platform::WAVEFORMATEX* format, uint32_t bytes);

    bool IsCreated() const { return m_created; }
    const platform::WAVEFORMATEX& GetPrimaryFormat() const { return m_primaryFormat; }
    // The device itself (offline rendering in tests and benchmarks).
    platform::IDirectSound* GetDirectSound() const { return m_directSound.get(); }

private:
    // Tries the flag combinations in nested order and gives the first buffer created.
    bool TryCombinations(const platform::WAVEFORMATEX* format, uint32_t bytes, uint32_t baseFlags,
                         std::span<const uint32_t> locations, bool volume, bool pan, bool frequency,
                         std::unique_ptr<platform::IDirectSoundBuffer>& out, uint32_t& flags);

    std::unique_ptr<platform::IDirectSound> m_directSound;
    std::unique_ptr<platform::IDirectSoundBuffer> m_primary;
    bool m_inHardware = false;
    bool m_hasPan = false;
    bool m_hasVolume = false;
    bool m_hasFrequency = false;
    bool m_created = false;
    void* m_window = nullptr;
    platform::WAVEFORMATEX m_primaryFormat;
};
