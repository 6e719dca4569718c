// The movie player's presenter for frames in a texture: each decoded picture is copied into
// the player's frame texture under a lock that the drawing of that texture takes too.
#pragma once

#include <cstdint>

#include "platform/Thread.h"
#include "platform/d3d9/D3D9Types.h"
#include "platform/media/MediaDecoder.h"

class CD3D9;
class CDD9Texture;

class CVMRAllocator {
public:
    CVMRAllocator(CD3D9* device, CDD9Texture* target) : m_device(device), m_target(target) {}
    CVMRAllocator(const CVMRAllocator&) = delete;
    CVMRAllocator& operator=(const CVMRAllocator&) = delete;

    // The frame texture at the video size; S_OK (0), E_FAIL when it cannot be made.
    HRESULT InitializeDevice(int32_t width, int32_t height);
    HRESULT TerminateDevice();
    // S_OK when a device is set, else E_FAIL.
    HRESULT StartPresenting() const;
    HRESULT StopPresenting() const { return 0; }
    // Decoding thread: the picture into the frame texture; E_FAIL when it cannot be copied.
    HRESULT PresentImage(const platform::VideoFrame& frame);
    // Releases the frame texture and resets the sizes.
    void DeleteSurfaces();
    // This program has one adapter and one monitor: never.
    bool NeedToHandleDisplayChange() const { return false; }
    // A new device after a re-creation (the frame texture has been restored on it).
    void ChangeDevice(CD3D9* device);

    // Render thread: the frame texture drawn without blending into `destination`.
    bool DrawFrame(const RECT& destination);

    int32_t GetVideoWidth() const { return m_videoWidth; }
    int32_t GetVideoHeight() const { return m_videoHeight; }

private:
    CD3D9* m_device;
    CDD9Texture* m_target;
    int32_t m_videoWidth = 0;
    int32_t m_videoHeight = 0;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    platform::CriticalSection m_lock;
};
