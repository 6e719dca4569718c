// The music room between its ticks: the track selected and playing, its timing and volume, and the
// sprites.
#pragma once

#include <cstdint>

#include "screens/ScreenPattern.h"

struct SongLocals {
    int selected = 0;
    int playing = -1;
    bool paused = false;
    bool continuous = false;
    uint32_t startTime = 0;
    uint32_t elapsedBefore = 0;
    int32_t volume = 100;
    int32_t savedVolume = 100;
    bool dragging = false;
    int32_t nextStage = 0;
    int point = -1;
    int shownTrack = -1;  // the track whose title and badges are shown
    HeldSprite base;
    HeldSprite selectedFrame;
    HeldSprite title;
    HeldSprite badges[3];
    HeldSprite state;
    HeldSprite time[4];
    HeldSprite knob;
    HeldSprite volumeDigits[3];
    HeldSprite overlay;
};
