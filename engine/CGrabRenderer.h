// The grabbing renderer of the movie player: keeps the newest RGB24 picture of the movie and
// copies it, when the frame composition asks, into a bitmap with a device context that the
// frame composition copies into the movie-frame surface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BaseTypes.h"
#include "platform/Thread.h"
#include "platform/media/MediaDecoder.h"

// What the decoder offers the renderer: its picture format.
struct GrabMediaType {
    bool video = true;
    bool rgb24 = true;      // B, G, R bytes per pixel
    bool videoInfo = true;  // a plain picture (no interlace or extended header)
    uint16_t bitCount = 24;
    bool uncompressed = true;  // BI_RGB
    int32_t width = 0;
    int32_t height = 0;  // negative for a top-down picture
};

class CGrabRenderer {
public:
    static constexpr char kFilterName[] = "CGrabber";

    CGrabRenderer() = default;
    CGrabRenderer(const CGrabRenderer&) = delete;
    CGrabRenderer& operator=(const CGrabRenderer&) = delete;

    // S_OK (0) only for uncompressed 24-bit RGB video; S_FALSE (1) otherwise.
    int32_t CheckMediaType(const GrabMediaType& type) const;
    // The bitmap and its device context at the picture's size; false for a refused type.
    bool SetMediaType(const GrabMediaType& type);
    // Decoding thread: the picture becomes the held sample. S_OK.
    int32_t DoRenderSample(const platform::VideoFrame& sample);
    // Render thread: the held sample into the bitmap (unchanged when its size does not fit).
    void CopyLatestSample();

    // The bitmap's device context; only the render thread uses it between copies.
    HDC GetMemoryDC() { return m_dibBits.empty() ? nullptr : &m_memoryDC; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

private:
    void CopySampleToBitmap(const std::vector<uint8_t>& sample);

    // The bitmap the frame composition copies from: 32-bit top-down pixels, as every device
    // context of this program holds.
    std::vector<uint32_t> m_dibBits;
    DeviceContext m_memoryDC{};
    GrabMediaType m_bitmapHeader;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::shared_ptr<const std::vector<uint8_t>> m_heldSample;
    platform::CriticalSection m_lock;
};
