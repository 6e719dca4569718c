// The picture insert: a KG picture laid over the scene with one of six 30-frame entry animations,
// then kept in the middle of the upper part of the screen until the script takes it away.
#pragma once

#include <cstdint>

class CDD9Texture;

struct PictureInsertState {
    static constexpr int32_t kCentreX = 640;
    static constexpr int32_t kCentreY = 260;
    static constexpr uint32_t kFrames = 30;

    int32_t mode = 0;       // 0 fade, 1 slide, 2 curve, 3 strips, 4 turn, 5 white flash
    int32_t direction = 0;  // 1 above, 2 below, 3 left, 4 right
    int32_t pictureNo = -1;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    int32_t centreX = kCentreX;
    int32_t centreY = kCentreY;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t controlX = 0;    // mode 2
    int32_t stripCount = 0;  // mode 3
    int32_t width = 0;
    int32_t height = 0;
};

// The size of a texture's picture: its logical size when it has one.
void PictureSize(const CDD9Texture& texture, int32_t& width, int32_t& height);
