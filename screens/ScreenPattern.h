// What every screen stage shares: the keyboard point tables and their navigation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/SpriteSlot.h"

class CTessera;

struct GamePoint {
    int32_t x;
    int32_t y;
};

// The point index after a previous and/or next key (next wins when both came): below 0 it
// becomes the last point, past the last it becomes 0; -1 (none) goes to the last or the first.
int StepPointIndex(int index, int count, bool previous, bool next);

// Moves the point index by the keys and, when it changed, warps the cursor onto the point.
// Returns true when it moved.
bool NavigatePoints(CTessera& game, int& index, std::span<const GamePoint> points, bool previous,
                    bool next);

class CButtonManager;
// Pops contexts until `count` are left (never the root): what a play started from a screen
// left over the screen's own context goes when the screen is built again.
void PopContextsTo(CButtonManager& buttons, int count);

// A help text's two lines: split at its first '$'; without one the second line is empty.
struct HintLines {
    std::string first;
    std::string second;
};
HintLines SplitHintLines(const std::string& text);
// One line of a help text as a text sprite of layer 1 (font 1, black) at (x, y); its slot.
int ShowHintLine(CTessera& game, int x, int y, const std::string& line);
