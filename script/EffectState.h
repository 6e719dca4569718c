// The records of the screen effects and transitions, the viewport animation and the two particle
// overlays (falling petals, star sparkles).
#pragma once

#include <cstdint>

#include "core/TextureSlots.h"
#include "platform/BaseTypes.h"

// Effect types; a few share a number because they share their update.
enum EffectType : int32_t {
    kEffectCrossFade = 1,
    kEffectMaskTransition = 2,
    kEffectRadialZoom = 3,
    kEffectWave = 6,
    kEffectBullet = 7,
    kEffectBlinds = 8,
    kEffectGradientWipe = 9,
    kEffectRays = 10,
    kEffectSceneSlide = 11,
    kEffectShake = 12,
    kEffectDarkFlash = 13,
    kEffectWhiteFlash = 14,
    kEffectIris = 16,
    kEffectZoomBurst = 17,
    kEffectZoomFlash = 19,
    kEffectSpecialOverlay = 23,
    kEffectTremor = 27,
};

// Values of game flag 48: the overlay to start again after a load.
enum OverlayKind : int32_t {
    kOverlayNone = 0,
    kOverlayStars = 1,
    kOverlayWave = 2,
    kOverlayPetals = 3,
    kOverlaySpecial = 4,
};

struct EffectState {
    static constexpr int kSpriteCount = 32;

    bool active = false;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;  // start + duration
    int32_t type = 0;
    int32_t params[8] = {};  // per type: direction, variant, number, period, bullet values
    int32_t sprites[kSpriteCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t layer = 1;  // sprite layer of the sprites above
};

// One shot of the bullet effect, by bullet number.
struct BulletDef {
    int32_t startX = 0, startY = 0, startSize = 0;
    int32_t endX = 0, endY = 0, endSize = 0;
};

struct ViewportAnim {
    RECT from{};
    RECT to{};
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    uint32_t duration = 0;  // frames
};

// One of the five emitters of a petal group.
struct PetalEmitter {
    int32_t inUse = 0;
    int32_t layer = 0;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t variant = 0;  // 0-2: the row of the petal tables
    uint32_t startFrame = 0;
    int32_t sprite = -1;
    int32_t texture = kPetalSlot;
    int32_t driftX = 0;  // per 25-frame cycle
    int32_t driftY = 0;
};

struct StarParticle {
    bool spriteUsed = false;
    int32_t state = 0;  // 0 waiting, 1 fading in, 2 fading out
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    uint32_t t0 = 0, t1 = 0, t2 = 0;
};

inline constexpr int kPetalGroupSize = 5;
inline constexpr int kStarCount = 60;
