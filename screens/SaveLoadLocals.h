// The save and load screen between its ticks: page and row, the copy, move or delete in
// progress, what each row shows, and the sprites and hint table it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/CStringTable.h"
#include "screens/ScreenPattern.h"

struct SaveLoadLocals {
    static constexpr int kRowsPerPage = 8;

    int page = 0;
    int index = 0;
    int operation = 0;  // none, or the copy, move or delete under way
    int phase = 0;
    int sourceSlot = -1;
    bool overwrite = false;
    bool used[kRowsPerPage] = {};
    bool locked[kRowsPerPage] = {};
    int hoveredRow = -1;
    int hoveredId = -1;
    int32_t shownSeconds = -1;
    int timeDigits[6] = {-1, -1, -1, -1, -1, -1};  // layer 0
    bool display[4] = {};
    bool calendarShown = false;
    int point = -1;
    std::vector<HeldSprite> sprites;
    HeldSprite preview;
    HeldSprite hints[2];
    std::unique_ptr<CStringTable> hintTable;
};
