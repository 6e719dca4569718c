// A live button of the button manager: its state, and per look (normal, hover, pressed) the
// texture slot, source rectangle and destination rectangle it is drawn with.
#pragma once

#include <cstdint>

#include "engine/CQnString.h"
#include "platform/d3d9/D3D9Types.h"

// Button states.
enum : int32_t {
    kButtonNormal = 1,
    kButtonHover = 2,
    kButtonLeaving = 3,
    kButtonPressed = 4,
};

// Index of a look in the per-look arrays.
enum : int { kLookNormal = 0, kLookHover = 1, kLookPressed = 2 };

struct ButtonItem {
    int32_t id = -1;
    int32_t state = kButtonNormal;
    RECT screenRect{};
    int32_t texture[3] = {};
    RECT source[3] = {};
    RECT destination[3] = {};
    uint8_t exclusion = 0;  // the exclusion rectangle does not count as a hit
    RECT exclusionRect{};
    uint32_t inputBit = 0;
    CQnString text;
    uint32_t labelColor = 0xFFFFFF;  // GDI colour of the label
    int32_t spare = -1;
    int32_t animLength = 0;       // 30 when the state last changed to hover
    uint32_t changeEnd = 0;       // tick at which the current change ends
    int32_t labelOffset[2] = {};  // label position relative to the look's destination
};
