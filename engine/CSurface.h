// A 32-bit bitmap in memory with a device context of its own: a Direct3D surface is copied into
// it with BitBlt so that the picture writer can encode it. Pixels are top-down 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Gdi.h"

class CSurface {
public:
    CSurface() = default;
    virtual ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    // A width x height bitmap of opaque black selected into the context; false for a size of 0
    // or less (nothing is kept then).
    bool Create(int width, int height);
    void Release();
    // The context, null without a bitmap.
    HDC GetDC();
    // Takes the bitmap out of the context (which draws into its own 1 x 1 bitmap meanwhile) and
    // returns it; null without a bitmap.
    HBITMAP UnselectBitmap();
    void SelectBitmap();
    // Every pixel opaque black.
    void Clear();

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetPitch() const { return m_pitch; }
    const uint32_t* GetBits() const { return m_bits; }

    // The channel layout of the pixels.
    static constexpr uint32_t kRedMask = 0x00FF0000;
    static constexpr uint32_t kGreenMask = 0x0000FF00;
    static constexpr uint32_t kBlueMask = 0x000000FF;
    static constexpr uint32_t kAlphaMask = 0xFF000000;

private:
    void Point(DeviceContext& dc, uint32_t* bits, int32_t width, int32_t height);

    std::vector<uint32_t> m_storage;  // the bitmap's pixels
    BitmapRecord m_bitmap;
    DeviceContext m_dc{};
    bool m_hasBitmap = false;
    uint32_t* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pitch = 0;        // pixels
    uint32_t m_stockPixel = 0;  // the context's own bitmap while the DIB is taken out
};
