// The title screen between its ticks: its sprites and the keyboard points of the menu shown.
#pragma once

#include <span>

#include "screens/ScreenPattern.h"

struct TitleLocals {
    static constexpr int kSpriteCount = 11;

    HeldSprite sprites[kSpriteCount];
    int point = -1;
    std::span<const GamePoint> points;
};
