// Draw items: one drawing operation each, built on the main thread from sprites, buttons and the
// picture insert, and performed in list order by the render thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/CQnString.h"
#include "platform/BaseTypes.h"

struct DrawItem {
    uint8_t valid = 0;
    int32_t layer = 0;  // not used for drawing
    // Picture: texture slot, or (mask slot << 16) | picture slot; text: font holder; surface:
    // surface number.
    int32_t texture = 0;
    int32_t x = 0, y = 0;  // picture: where the pivot lands; text and surface: top-left corner
    int32_t width = 0, height = 0;
    int32_t alpha = 0;
    int32_t tint = 0;
    int32_t red = 0, green = 0, blue = 0;
    int32_t angle = 0;
    int32_t pivotX = 0, pivotY = 0;
    // A text item with an outline carries the outline's red, green and blue in left, right and
    // top.
    RECT source{};
    uint8_t clipOn = 0;
    RECT clip{};
    int32_t kind = 0;
    // Picture: 0 alpha blending, else the blend mode; text: 0 no outline, else outline.
    int32_t blend = 0;
    CQnString text;
};

// Appended at the end and emptied by every frame build; a vector keeps its capacity from frame
// to frame.
using DrawList = std::vector<DrawItem>;

// True for a packed (mask << 16) | picture texture of a picture item.
inline bool IsMaskedPair(int32_t texture) {
    return (static_cast<uint32_t>(texture) >> 16) != 0;
}
