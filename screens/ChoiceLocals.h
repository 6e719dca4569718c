// The choice stage between its ticks: keyboard point, the timer icon and digits, the time bar.
#pragma once

#include <cstdint>

struct ChoiceLocals {
    int keyIndex = -1;
    int iconSprite = -1;                 // layer 1
    int digitSprites[3] = {-1, -1, -1};  // layer 1: the remaining time
    int iconStep = 0;
    bool offered = false;  // the buttons were put up since the stage opened
    bool barInBand = false;
    bool barShown = false;
    uint32_t slideStart = 0;  // frame the calendar slide began
};
