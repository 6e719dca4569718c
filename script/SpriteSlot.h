// A sprite: a picture, a text or a surface in one of the two sprite layers, described by a
// from-state and a to-state and the frame range over which the flagged properties move from one
// to the other.
#pragma once

#include <cstdint>

#include "engine/CQnString.h"
#include "platform/BaseTypes.h"

class CTessera;

inline constexpr int kSpriteSlotCount = 400;

// A sprite a screen holds, with the layer it was taken from; -1 when not held.
struct HeldSprite {
    int slot = -1;
    int layer = -1;
};

// Animation flags: which properties are interpolated.
enum : uint32_t {
    kSpriteAnimX = 0x1,
    kSpriteAnimY = 0x2,
    kSpriteAnimWidth = 0x4,
    kSpriteAnimHeight = 0x8,
    kSpriteCrossFade = 0x10,  // from the texture to the second texture
    kSpriteAnimAlpha = 0x20,
    kSpriteAnimColor = 0x40,   // tint level, red, green, blue
    kSpriteAnimAngle = 0x100,  // angle and pivot
    kSpriteAnimSource = 0x1000,
    kSpriteClip = 0x2000,
    kSpriteMasked = 0x10000000,  // the texture drawn through the second texture
};

// Kinds of sprites and draw items.
enum : int32_t { kSpritePicture = 0, kSpriteText = 1, kSpriteSurface = 2 };

// from + (to - from) * progress / duration in wrapping signed 32-bit arithmetic, truncated toward
// zero; `from` when the duration is 0.
inline int32_t Interpolate32(int32_t from, int32_t to, int32_t progress, int32_t duration) {
    if (duration == 0) return from;
    uint32_t product =
        (static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) * static_cast<uint32_t>(progress);
    int32_t step = static_cast<int32_t>(product);
    int32_t quotient =
        (duration == -1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(step)) : step / duration;
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(quotient));
}

struct SpriteSlot {
    uint8_t used = 0;
    int32_t layer = -1;
    uint32_t animFlags = 0;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    int32_t xFrom = 0, xTo = 0;
    int32_t yFrom = 0, yTo = 0;
    int32_t widthFrom = 0, widthTo = 0;
    int32_t heightFrom = 0, heightTo = 0;
    int32_t texture = -1;   // texture slot, font holder (text) or surface number (surface)
    int32_t texture2 = -1;  // mask slot or cross-fade target
    int32_t alphaFrom = 0, alphaTo = 0;
    int32_t tintFrom = 0, tintTo = 0;
    int32_t redFrom = 0, redTo = 0;
    int32_t greenFrom = 0, greenTo = 0;
    int32_t blueFrom = 0, blueTo = 0;
    int32_t angleFrom = 0, angleTo = 0;  // 256 steps per turn
    int32_t pivotXFrom = 0, pivotXTo = 0;
    int32_t pivotYFrom = 0, pivotYTo = 0;
    RECT sourceFrom{};
    RECT sourceTo{};
    RECT clip{};
    int32_t kind = kSpritePicture;
    int32_t blend = 0;
    CQnString text;
};

// Frees `slot` of `layer` when it is held, then takes the first free slot of that layer for it
// (-1 when the layer is full) in `game`; the layer goes to `layerOut`.
int AcquireSprite(CTessera& game, int& slot, int& layerOut, int layer);
