// The status screen between its ticks: the character shown and the sprite of each element.
#pragma once

struct StatusElement {
    int slot = -1;
    int layer = 0;
};

struct StatusLocals {
    static constexpr int kElementCount = 38;

    int character = 0;
    StatusElement elements[kElementCount];
};
