// Movie pictures (bottom-up 24-bit DIBs) into the 32-bit pictures of textures and bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/MediaDecoder.h"

class CDD9Texture;

// Top-down 0xFFRRGGBB pixels of a bottom-up 24-bit picture of `width` × `height` whose rows
// are `stride` bytes apart; `bits` must hold the whole picture.
void DibToPixels(const uint8_t* bits, int32_t stride, int32_t width, int32_t height, uint32_t* out);
// The picture into every tile of a texture of the same size; false when the sizes differ or
// a tile cannot be written.
bool CopyFrameToTexture(const platform::VideoFrame& frame, CDD9Texture& texture);
