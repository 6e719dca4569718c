// The movie-CG reader that writes the pictures into two textures: the reader thread writes one
// while the render thread draws the other.
#pragma once

#include <cstdint>

#include "engine/CDD9Texture.h"
#include "engine/CFPKWMReader.h"
#include "platform/Thread.h"

class CD3D9;

class CFPKWMDX9Reader : public CFPKWMReader {
public:
    CFPKWMDX9Reader() = default;
    ~CFPKWMDX9Reader() override;

    void SetDevice(CD3D9* device) { m_device = device; }
    // Render thread: the newest written frame, held until ReleaseFrame; false when none.
    bool AcquireFrame(CDD9Texture** out);
    void ReleaseFrame();
    // Around a re-creation of the device.
    void OnDeviceLost();
    bool OnDeviceRestored(CD3D9* device);
    HRESULT Close() override;
    bool WasPlaying() const { return m_wasPlaying; }
    // The rectangle the frames are drawn into.
    RECT GetTargetRect() const { return m_targetRect; }

protected:
    void OnSample(uint32_t output, const platform::VideoFrame& frame) override;
    void OnOpened() override;
    void OnStart() override;
    void OnStop() override;
    bool BeginFrameWrite(CDD9Texture** out);
    void EndFrameWrite();

private:
    bool CreateBuffer(int index);

    int32_t m_videoWidth = 0;
    int32_t m_videoHeight = 0;
    RECT m_targetRect{};
    CD3D9* m_device = nullptr;
    CDD9Texture m_frameBuffers[2];
    int32_t m_frameStamps[2] = {-1, -1};
    uint32_t m_nextStamp = 0;
    int32_t m_writing = -1;
    int32_t m_held = -1;
    bool m_wasPlaying = false;
    bool m_invalid = true;
    platform::CriticalSection m_lock;
};
