/*
 * Every method that touches the frame texture or the sizes takes m_lock. A frame copied on the
 * decoding thread and a draw on the render thread therefore never overlap. TerminateDevice goes
 * through DeleteSurfaces and so takes the same lock.
 */
#include "engine/CVMRAllocator.h"

#include <mutex>

#include "engine/CDD9Texture.h"
#include "engine/MovieFrame.h"

HRESULT CVMRAllocator::InitializeDevice(int32_t width, int32_t height) {
    std::lock_guard lock(m_lock);
    if (!m_target->Create(m_device, width, height, false, true, D3DFMT_X8R8G8B8)) return E_FAIL;
    // The texture is made at exactly the decoded size, so the video and texture sizes are equal.
    m_videoWidth = m_textureWidth = width;
    m_videoHeight = m_textureHeight = height;
    return 0;
}

HRESULT CVMRAllocator::TerminateDevice() {
    DeleteSurfaces();
    return 0;
}

HRESULT CVMRAllocator::StartPresenting() const {
    return m_device ? 0 : E_FAIL;
}

HRESULT CVMRAllocator::PresentImage(const platform::VideoFrame& frame) {
    std::lock_guard lock(m_lock);
    return CopyFrameToTexture(frame, *m_target) ? 0 : E_FAIL;
}

void CVMRAllocator::DeleteSurfaces() {
    std::lock_guard lock(m_lock);
    m_target->Release();
    m_videoWidth = m_videoHeight = m_textureWidth = m_textureHeight = 0;
}

void CVMRAllocator::ChangeDevice(CD3D9* device) {
    std::lock_guard lock(m_lock);
    m_device = device;
}

bool CVMRAllocator::DrawFrame(const RECT& destination) {
    std::lock_guard lock(m_lock);
    return m_target->Draw(&destination, nullptr, false);
}
