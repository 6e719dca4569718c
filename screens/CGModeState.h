// The CG gallery between its ticks: the pages, each thumbnail of the page as masked values
// (clickable 1/0, seen variations, variations) and the sprites of the picture being viewed.
#pragma once

#include "engine/CMaskedInt.h"
#include "screens/ExtrasPages.h"
#include "screens/ScreenPattern.h"

struct CGModeState {
    ExtrasPages pages;
    CMaskedInt thumbShown[kExtrasThumbs];
    CMaskedInt thumbSeen[kExtrasThumbs];
    CMaskedInt thumbCount[kExtrasThumbs];
    HeldSprite viewSprites[2];
};
