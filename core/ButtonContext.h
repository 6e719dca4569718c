// One screen's set of buttons on the button manager's stack.
#pragma once

#include <cstdint>
#include <list>

#include "core/ButtonItem.h"
#include "engine/CQnString.h"

struct ButtonContext {
    static constexpr int kMaxName = 63;
    static constexpr int kFlagCount = 5;

    // In the order added; a list, so that a found button stays put while others are added.
    std::list<ButtonItem> buttons;
    char name[kMaxName + 1] = {};
    bool usesHitMap = false;
    CQnString hitMapEntry;
    CQnString hitMapArchive;
    // Free for the screens; cleared with the context.
    uint8_t flags[kFlagCount] = {};
    // Where the frame builder puts the buttons (0 or 1; others: nowhere); cleared with the
    // context.
    int32_t drawPosition = 0;
};
