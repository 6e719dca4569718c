// A screen's frame as the player sees it, compared with a golden picture in
// tests/screens/golden/. Regenerate them on purpose with
// `VX_UPDATE_GOLDEN=1 build/tests/test_screens --gtest_filter='*Golden*'` and look at the images.
#pragma once

#include <string>

#include "core/CTessera.h"
#include "support/D3D9TestDevice.h"

// Builds and draws the frame of the game's current state, whole.
graphics_test::Frame DrawScreen(CTessera& game);

// Builds and draws the frame of the game's current state and compares the part inside `area`.
void ExpectScreenGolden(CTessera& game, const std::string& name, const RECT& area);
