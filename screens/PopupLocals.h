// The right-click menu between its ticks: the frozen screen, the sliding buttons and the stage
// it hands over to.
#pragma once

#include <cstdint>

#include "core/GameStage.h"

struct PopupLocals {
    static constexpr int kMenuButtons = 6;

    int capture = -1;
    int slides[kMenuButtons] = {-1, -1, -1, -1, -1, -1};
    uint32_t slideEnd = 0;
    int point = -1;
    int32_t handOverStage = kStageSaveLoad;
};
