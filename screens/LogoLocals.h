// The logo stage between its ticks: the entry of logo.conf shown, what was chosen for it and its
// timing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/Logo.h"

struct LogoLocals {
    size_t entry = 0;
    LogoChoice choice;
    bool skippable = true;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    int subStep = 0;
};
