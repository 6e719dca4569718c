/*
 * Accepts only uncompressed 24-bit RGB video, sizes a 32-bit bitmap to it, and passes pictures
 * from the decoding thread to the render thread through one held sample guarded by m_lock.
 * DoRenderSample replaces the held sample, and CopyLatestSample converts it into the bitmap.
 * SetMediaType must come first, since it sets the size the copy is checked against.
 */
#include "engine/CGrabRenderer.h"

#include <cstdlib>
#include <mutex>

#include "engine/MovieFrame.h"

int32_t CGrabRenderer::CheckMediaType(const GrabMediaType& type) const {
    bool ok =
        type.video && type.rgb24 && type.videoInfo && type.bitCount == 24 && type.uncompressed;
    return ok ? 0 : 1;
}

bool CGrabRenderer::SetMediaType(const GrabMediaType& type) {
    // The height may be negative for a top-down picture, so only zero is refused and its magnitude
    // is kept.
    if (CheckMediaType(type) != 0 || type.width <= 0 || type.height == 0) return false;
    std::lock_guard lock(m_lock);
    m_bitmapHeader = type;
    m_width = type.width;
    m_height = std::abs(type.height);
    // One 32-bit word per pixel, filled with 0xFF000000 until the first copy: a 320x240 picture
    // gives 76,800 words.
    m_dibBits.assign(static_cast<size_t>(m_width) * m_height, 0xFF000000u);
    // The pitch is width*4 bytes, since each pixel is one word.
    m_memoryDC = {reinterpret_cast<uint8_t*>(m_dibBits.data()), m_width * 4, m_width, m_height};
    // A sample held at the old size is dropped.
    m_heldSample.reset();
    return true;
}

int32_t CGrabRenderer::DoRenderSample(const platform::VideoFrame& sample) {
    // Our decoder fills buffers of its own, so every sample is held rather than copied now.
    auto held = std::make_shared<const std::vector<uint8_t>>(sample.bits);
    // The copy is made before the lock is taken, so the lock covers only the pointer swap.
    std::lock_guard lock(m_lock);
    m_heldSample = std::move(held);
    return 0;
}

void CGrabRenderer::CopyLatestSample() {
    std::lock_guard lock(m_lock);
    if (m_heldSample) CopySampleToBitmap(*m_heldSample);
}

void CGrabRenderer::CopySampleToBitmap(const std::vector<uint8_t>& sample) {
    // For 320x240 at 24 bits: (320*240*24+7)/8 = 230,400 bytes; a sample of any other length is
    // ignored.
    const size_t expected =
        (static_cast<size_t>(m_width) * m_height * m_bitmapHeader.bitCount + 7) / 8;
    if (m_dibBits.empty() || sample.size() != expected) return;
    // Source rows are taken as width*3 bytes, with no padding.
    DibToPixels(sample.data(), m_width * 3, m_width, m_height, m_dibBits.data());
}
