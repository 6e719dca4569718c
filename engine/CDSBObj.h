// The base of every sound object: one DirectSound secondary buffer and the operation set the
// sound channels drive (in this order in every sound class). As a class of its own it holds a
// whole WAV file in a static buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dsound/DSound.h"

class CDSObj;

class CDSBObj {
public:
    CDSBObj() = default;
    virtual ~CDSBObj();
    CDSBObj(const CDSBObj&) = delete;
    CDSBObj& operator=(const CDSBObj&) = delete;

    virtual bool IsPlaying();
    // Stops and goes back to the start; the position argument is not used.
    virtual bool Rewind(int position);
    virtual bool SetFrequency(uint32_t hz);
    virtual bool SetPan(int32_t pan);
    // Hundredths of a decibel: -10000 silent to 0 full.
    virtual bool SetVolume(int32_t volume);
    virtual void Stop();
    virtual bool PlayLoop();
    virtual bool Play();
    virtual bool Load(CDSObj* device, const char* entry, const char* archive);
    virtual void Release();
    virtual bool CreateBuffer(CDSObj* device, const platform::WAVEFORMATEX* format, uint32_t bytes);

    platform::IDirectSoundBuffer* GetBuffer() const { return m_buffer.get(); }

protected:
    friend class CDSObj;
    void SetBufferFlags(uint32_t flags);
    // Copies `bytes` into the buffer from `offset` on; what is left of `size` bytes there is
    // filled with silence. False when the buffer cannot be locked.
    bool WriteBuffer(uint32_t offset, uint32_t size, const uint8_t* data, uint32_t bytes);

    std::unique_ptr<platform::IDirectSoundBuffer> m_buffer;
    bool m_created = false;
    bool m_inHardware = false;
    bool m_hasPan = false;
    bool m_hasVolume = false;
    bool m_hasFrequency = false;
};
