/*
 * Keeps the pixels in a vector of 32-bit words and points the device context record at them.
 * UnselectBitmap hands out the bitmap record and switches the context to its own 1 x 1 pixel;
 * SelectBitmap points the context back at the vector.
 */
#include "engine/CSurface.h"

#include <algorithm>

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000;
// Larger pictures than any screen are refused rather than allocated.
constexpr int64_t kMaxPixels = int64_t{16384} * 16384;
}  // namespace

CSurface::~CSurface() {
    Release();
}

void CSurface::Point(DeviceContext& dc, uint32_t* bits, int32_t width, int32_t height) {
    // The context's pitch is in bytes, four per pixel, while m_pitch counts pixels: a width of 640
    // gives 2560 here.
    dc = {reinterpret_cast<uint8_t*>(bits), width * 4, width, height};
}

bool CSurface::Create(int width, int height) {
    Release();
    // The product is taken in 64 bits, so a size such as 65536 x 65536 cannot overflow int before
    // the limit check. Release has already run, so a refusal leaves nothing kept.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return false;
    m_storage.assign(static_cast<size_t>(width) * height, kOpaqueBlack);
    m_width = width;
    m_height = height;
    m_pitch = width;
    m_bits = m_storage.data();
    m_bitmap = {m_bits, width, height, width};
    m_hasBitmap = true;
    SelectBitmap();
    return true;
}

void CSurface::Release() {
    m_storage.clear();
    // shrink_to_fit gives the memory back rather than only emptying the vector.
    m_storage.shrink_to_fit();
    m_bitmap = {};
    m_dc = {};
    m_hasBitmap = false;
    m_bits = nullptr;
    m_width = m_height = m_pitch = 0;
}

HDC CSurface::GetDC() {
    return m_hasBitmap ? &m_dc : nullptr;
}

HBITMAP CSurface::UnselectBitmap() {
    if (!m_hasBitmap) return nullptr;
    Point(m_dc, &m_stockPixel, 1, 1);
    return &m_bitmap;
}

void CSurface::SelectBitmap() {
    if (m_hasBitmap) Point(m_dc, m_bits, m_width, m_height);
}

void CSurface::Clear() {
    std::fill(m_storage.begin(), m_storage.end(), kOpaqueBlack);
}
