// The cut-in: a 270-frame overlay in which one or two character pictures slide in on banners
// from the sides, stay and vanish, driven by keyframe tables against the frames since its start.
#pragma once

#include <cstdint>

#include "script/KeyframeTrack.h"

struct CutInState {
    static constexpr int kTracks = 12;  // four are used: two banners, two pictures
    static constexpr int32_t kLength = 270;

    bool initialised = false;  // set by the first start
    bool active = false;
    uint32_t startFrame = 0;
    bool single = true;
    int32_t cutIn[2] = {-1, -1};
    int32_t width[2] = {};  // picture sizes (the logical size when the picture has one)
    int32_t height[2] = {};
    KeyframeList tracks[kTracks];
    int32_t sprite[kTracks] = {};  // layer 1 sprites; -1 when not held (after the first start)
    int32_t layer[kTracks] = {};
};
