// Static definition of a button, as the screens' button tables hold them: 33 signed 32-bit
// words.
#pragma once

#include <cstdint>

struct ButtonRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// The looks of a button, in this order in every per-look array.
enum ButtonLook { kLookNormal = 0, kLookHover = 1, kLookPressed = 2, kLookCount = 3 };

struct ButtonDef {
    int32_t id;
    ButtonRect screen;  // hit test area, game coordinates
    int32_t inputBit;   // the input bit the button stands for
    int32_t texture[kLookCount];
    ButtonRect source[kLookCount];
    // Left and right both 0: the source rectangle's size at the screen rectangle's top-left.
    ButtonRect dest[kLookCount];
};

static_assert(sizeof(ButtonDef) == 33 * sizeof(int32_t));
