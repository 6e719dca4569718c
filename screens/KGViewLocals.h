// The character viewer between its ticks: the characters standing, the message and name shown,
// the panel and window states, the drag in progress, and the sprites and hint table it holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/CStringTable.h"
#include "screens/ScreenPattern.h"

struct KGViewLocals {
    static constexpr int kSlotCount = 3;
    static constexpr int kMaxLines = 3;

    // A character standing in the viewer: its picture, the middle of its bottom edge, its look.
    struct CharaSlot {
        bool inUse = false;
        int texture = -1;
        int x = 1280 / 2;
        int y = 720;
        int size = 0, clothes = 0, expression = 0;
    };

    CharaSlot slots[kSlotCount];
    int order[kSlotCount] = {0, 1, 2};  // bottom to top
    int current = 0;
    int background = 0;
    int face = 0;
    int speaker = 0;
    std::string name;
    std::string text;
    std::string lines[kMaxLines];
    bool panel = true;
    bool window = false;
    int hoveredId = -1;
    int dragMouseX = 0, dragMouseY = 0, dragX = 0, dragY = 0;
    HeldSprite slotSprites[kSlotCount];
    std::vector<HeldSprite> panelSprites;
    std::vector<HeldSprite> windowSprites;
    HeldSprite hints[2];
    HeldSprite watermark;
    std::unique_ptr<CStringTable> hintTable;
};
