// The yes/no query between its ticks: its sprites and the keyboard cursor.
#pragma once

#include <cstdint>

struct QueryLocals {
    int capture = -1;
    int base = -1;
    int spare = -1;
    int question = -1;
    bool buttonsEnabled = true;
    int32_t cursorIndex = 0;
};
