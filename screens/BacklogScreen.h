// The backlog screen between its ticks: the scroll position, what each row shows, and its sprites.
#pragma once

#include <cstdint>
#include <vector>

struct BacklogScreen {
    static constexpr int kRows = 4;

    int32_t scroll = 0;  // entry shown in the bottom row, 0 = newest
    int32_t count = 0;   // entries when the screen opened
    int32_t rowSpeaker[kRows] = {};
    int32_t rowVoice[kRows] = {};  // 0: the row has no voice button
    int32_t calendarShown = 0;
    bool voicePlayed = false;
    bool grabbed = false;
    int32_t jumpRow = 0;
    int32_t background = -1;
    int32_t knob = -1;
    std::vector<int32_t> rowSprites;
};
