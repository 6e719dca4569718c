// Pixel formats the software device stores, and conversions between them and A8R8G8B8.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d9/D3D9Types.h"

namespace d3d9 {

// Bytes per pixel of a format the device can store; 0 for any other.
constexpr int BytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 4;
        case D3DFMT_A4R4G4B4:
            return 2;
        case D3DFMT_A8:
            return 1;
        default:
            return 0;
    }
}

// Expands a stored pixel to A8R8G8B8. Formats without colour give black, without alpha opaque.
inline uint32_t ReadPixel(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
        case D3DFMT_A8R8G8B8: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case D3DFMT_X8R8G8B8: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v | 0xFF000000u;
        }
        case D3DFMT_A4R4G4B4: {
            uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
            return ((v >> 12) & 0xF) * 0x11000000u | ((v >> 8) & 0xF) * 0x110000u |
                   ((v >> 4) & 0xF) * 0x1100u | (v & 0xF) * 0x11u;
        }
        case D3DFMT_A8:
            return static_cast<uint32_t>(p[0]) << 24;
        default:
            return 0;
    }
}

// Stores an A8R8G8B8 colour in the given format (X8R8G8B8 keeps the alpha byte as given).
inline void WritePixel(D3DFORMAT format, uint8_t* p, uint32_t argb) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            std::memcpy(p, &argb, 4);
            break;
        case D3DFMT_A4R4G4B4: {
            uint32_t v = (argb >> 28) << 12 | ((argb >> 20) & 0xF) << 8 |
                         ((argb >> 12) & 0xF) << 4 | ((argb >> 4) & 0xF);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case D3DFMT_A8:
            p[0] = static_cast<uint8_t>(argb >> 24);
            break;
        default:
            break;
    }
}

}  // namespace d3d9
