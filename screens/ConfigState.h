// The configuration screen's state shared by its stage, its controls and its button builders:
// file-level variables of the screen, kept between ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameGlobals.h"
#include "core/SystemData.h"
#include "engine/CQnString.h"
#include "engine/CStringTable.h"

class CTessera;

inline constexpr int kConfigSliderCount = 15;
inline constexpr int kConfigVoiceEntries = 4;
inline constexpr int kConfigOptionGroups = 18;
inline constexpr const char kConfigContext[] = "SysCFG";

// Sprites of layer 1 held by the screen, -1 when not held.
struct ConfigSprites {
    int page = -1;
    int fontName = -1;
    int hints[2] = {-1, -1};
    int sample[3] = {-1, -1, -1};  // window, shadow, text
    int knobs[kConfigSliderCount];
    int digits[kConfigSliderCount][3];
    int markers[kConfigOptionGroups];  // the indicator of each option group
    ConfigSprites();
};

// Voice character of each voice-test entry of the sound page (voice slots 0-3).
inline constexpr int32_t kConfigVoiceCharacters[kConfigVoiceEntries] = {1, 2, 4, 21};
inline constexpr int32_t kConfigTestVoice = 9010;

// Frees the knob and digit sprites of every slider.
void FreeConfigSliders(CTessera& game);
// The knob of a slider in its normal or dragged look, where it stands.
void SetConfigKnobLook(CTessera& game, int slider, bool dragged);
// Frees a held sprite of layer 1 and marks it not held.
void FreeConfigSprite(CTessera& game, int& slot);
// The x of a face name centred about x 466.
int ConfigFontNameX(const CQnString& face);
// The selected face, null when none is selected.
const char* SelectedConfigFont();
// Rebuilds the font list from the installed faces.
void BuildConfigFontList(const char* configuredFace);
