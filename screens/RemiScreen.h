// The scene reminiscence between its ticks: the pages, which thumbnails may be clicked, the
// appended scenes of the section shown and the sections unlocked.
#pragma once

#include <vector>

#include "engine/CMaskedInt.h"
#include "screens/ExtrasPages.h"
#include "screens/SpecialScene.h"

struct RemiScreen {
    ExtrasPages pages;
    CMaskedInt clickable[kExtrasThumbs];
    bool appendedPage = false;
    std::vector<AppendItem> appended;  // of the section shown
    std::vector<bool> unlocked;        // one bit per section
};
