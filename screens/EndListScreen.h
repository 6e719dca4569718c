// The ending list between its ticks: its sprites and the keyboard point.
#pragma once

#include "screens/ScreenPattern.h"

struct EndListScreen {
    HeldSprite sprites[12];
    int point = -1;
};
