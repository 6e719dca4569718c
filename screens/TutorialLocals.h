// The tutorial menu between its ticks: its sprites and the keyboard point.
#pragma once

struct TutorialLocals {
    static constexpr int kSpriteCount = 2;

    int sprites[kSpriteCount] = {-1, -1};
    int point = -1;
};
