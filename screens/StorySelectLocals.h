// The story select screen between its ticks: the tab, the keyboard point, the hint shown, the
// sprites, and the contexts play left below it.
#pragma once

#include "screens/ScreenPattern.h"

struct StorySelectLocals {
    static constexpr int kSpriteCount = 65;

    int tab = 0;
    int point = -1;
    int hintId = -1;
    HeldSprite sprites[kSpriteCount];
    // Contexts under this screen's, and whether play was started from it: play leaves its own
    // contexts on the stack, which are taken off when the screen is built again.
    int contextsBelow = 0;
    bool playStarted = false;
};
