/*
 * Converts a bottom-up 24-bit movie picture into top-down, opaque 32-bit pixels. It then writes
 * that picture into each tile of a texture through UploadImageRect, with each tile cutting its own
 * placement from the full picture.
 */
#include "engine/MovieFrame.h"

#include "engine/CDD9Texture.h"

void DibToPixels(const uint8_t* bits, int32_t stride, int32_t width, int32_t height,
                 uint32_t* out) {
    for (int32_t y = 0; y < height; ++y) {
        // Output row y reads source row height-1-y, which flips the picture. The bytes come in
        // blue, green, red order, so row[2] becomes the red channel.
        const uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * stride;
        uint32_t* target = out + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x, row += 3)
            target[x] = 0xFF000000u | (uint32_t{row[2]} << 16) | (uint32_t{row[1]} << 8) | row[0];
    }
}

bool CopyFrameToTexture(const platform::VideoFrame& frame, CDD9Texture& texture) {
    if (texture.m_tiles.empty() || frame.width != texture.m_width ||
        frame.height != texture.m_height ||
        frame.bits.size() < static_cast<size_t>(frame.stride) * frame.height)
        return false;
    std::vector<uint32_t> pixels(static_cast<size_t>(frame.width) * frame.height);
    DibToPixels(frame.bits.data(), frame.stride, frame.width, frame.height, pixels.data());
    bool ok = true;
    // Every tile is tried even after a failure; ok reports whether all uploads succeeded.
    for (const CDD9Texture::_TILE& tile : texture.m_tiles) {
        ImageRect source{frame.width, frame.height, pixels.data(), tile.placement};
        ok &= UploadImageRect(texture.m_device, tile.color, tile.alpha, source);
    }
    return ok;
}
