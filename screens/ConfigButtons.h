// What the configuration screen asks of its button tables.
#pragma once

#include "core/SystemData.h"

class CTessera;

enum ConfigOptionKind {
    kOptionNone,
    kOptionPair,    // two ids in two places; the one that changes the value is the button
    kOptionBox,     // one id in its set or clear look
    kOptionChoice,  // one entry per value; the chosen one is drawn as a marker, not a button
    kOptionFixed,   // always the same button
};

// Right-click functions 1 (the menu) and 8 (the boss key) are never offered on the page.
inline constexpr int kHiddenRightClickEntries = 1 << 1 | 1 << 8;

ConfigOptionKind GetConfigOptionKind(int page, int id);
// The other id of a pair, -1 for other options.
int GetConfigPartner(int page, int id);
// The setting a check box shows.
bool GetConfigBoxValue(const SystemDataHeader& header, int page, int id);
// The screen-mode group for the mode in use: the other mode is the button, the marker (the
// chosen look) sits on the one in use.
void ShowConfigScreenMode(CTessera& game);
// A choice group again: every entry a button except the selected one, which gets the group's
// marker, and except the hidden entries (bit n: entry n).
void ShowConfigChoices(CTessera& game, int page, int firstId, int count, int selected,
                       int hiddenMask);
