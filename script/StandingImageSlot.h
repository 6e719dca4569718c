// One of the six standing-character slots, and the render copy the frame draws from.
#pragma once

#include <cstdint>

#include "script/Decorations.h"

// Motion kinds of a standing slot.
enum StandingMotion : int32_t {
    kMotionNone = 0,
    kMotionDip = 1,
    kMotionSlowDip = 2,
    kMotionAfterimage = 3,
    kMotionAuraSink = 4,
    kMotionAuraRise = 5,
    kMotionFall = 6,
    kMotionFadeOut = 8,
};

struct StandingImageSlot {
    static constexpr int32_t kAuraPeriod = 60;

    uint8_t used = 0;
    int32_t kgNo = -1;
    int32_t positionKey = -1;  // below 100 a place code, else a pair of game flags x, y
    uint32_t moveStart = 0;
    uint32_t moveEnd = 0;
    int32_t pendingKg = -1;
    int32_t targetKey = -1;
    uint8_t shake = 0;
    uint8_t aura = 0;
    int32_t motion = kMotionNone;
    int32_t moveCurve = 0;
    uint32_t auraStart = 0;
    int32_t auraPeriod = kAuraPeriod;
    char pictureName[24] = {};  // render copy only
    int32_t cgKind = 0;
    DecorationPlacement decoration;
};

struct GameState;

// Where a standing picture stands: the centre x and top y of a position key (keys of 100 or more
// take them from a pair of game flags of `state`).
int32_t StandingPositionX(int32_t key, int32_t width, const GameState& state);
int32_t StandingPositionY(int32_t key, int32_t height, const GameState& state);
// The place `elapsed` frames into a move of `duration` frames; curve 1 covers three quarters of
// the way in the first half.
int32_t InterpolateMove(int32_t from, int32_t to, int32_t duration, int32_t elapsed, int32_t curve);
