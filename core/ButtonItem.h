// A live button of the button manager, made from a definition.
#pragma once

#include <cstdint>

#include "core/ButtonDef.h"
#include "engine/CQnString.h"

enum ButtonState { kButtonNormal = 1, kButtonHover = 2, kButtonLeaving = 3, kButtonPressed = 4 };

struct ButtonItem {
    ButtonItem() = default;
    // State normal, destination rectangles resolved, no exclusion.
    explicit ButtonItem(const ButtonDef& def);
    // Copies everything, the text included (the frame builder works on copies).
    ButtonItem(const ButtonItem& other) = default;
    ButtonItem& operator=(const ButtonItem& other) = default;

    int32_t id = -1;
    int32_t state = 0;
    ButtonRect screen;
    int32_t texture[kLookCount] = {};
    ButtonRect source[kLookCount];
    ButtonRect dest[kLookCount];
    // A part of the screen rectangle that does not count as a hit (and clips the pictures).
    bool excluded = false;
    ButtonRect exclusion;
    int32_t inputBit = 0;
    CQnString text;
    uint32_t color = 0xffffff;
    int32_t tag = -1;
    int32_t animationLength = 0;  // 30 when the state last changed to hover
    uint32_t changeEnd = 0;       // tick at which the current change ends
    int32_t labelOffset[2] = {};  // where the text stands on the look
};
