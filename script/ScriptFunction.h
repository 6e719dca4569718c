// The engine functions a script calls with SC_EFUNC, by number (the command's N). Numbers
// without a name here do nothing.
#pragma once

#include <cstdint>

// Names the function numbers that RunScriptFunction switches on; the numbers are sparse, and any
// number it does not handle falls to its default case and does nothing. Three iris groups start at
// 80, 110 and 114. Only the base of each group is named, and the shape is the offset from that
// base. Both pairs 53/57 and 100/101 lead to the same handling.
enum ScriptFunction : int32_t {
    kEfRandom = 10,
    kEfStopModes = 11,
    kEfSaveModes = 12,
    kEfRestoreModes = 13,
    kEfStarsOn = 21,
    kEfStarsOff = 22,
    kEfClearStanding = 30,
    kEfStopVoice = 31,
    kEfStopBackgroundVoice = 32,
    kEfShakeOn = 40,
    kEfShakeOff = 41,
    kEfDip = 42,
    kEfSlowDip = 43,
    kEfFadeOut = 44,
    kEfFall = 45,
    kEfAuraOn = 46,
    kEfAuraOff = 47,
    kEfPetalsOn = 50,
    kEfPetalsOff = 51,
    kEfWaveOverlay = 52,
    kEfStopOverlay = 53,
    kEfCutIn = 55,
    kEfSpecialOverlay = 56,
    kEfStopOverlay2 = 57,
    kEfStillSpecialOverlay = 58,
    kEfBullet = 59,
    kEfHideWindow = 60,
    kEfShowWindow = 61,
    kEfFaceValue = 65,
    kEfDateTo = 70,
    kEfDateBy = 71,
    kEfCalendarPlace = 72,
    kEfCalendarTimeOfDay = 73,
    kEfWindowType = 74,  // EF_C0074
    kEfTimedIndicator = 75,
    kEfBarVariant = 76,  // EF_C0076
    kEfIris = 80,        // 80-83: shapes 0-3
    kEfViewport = 85,
    kEfAnimateViewport = 86,
    kEfSceneSeen = 90,
    kEfEndReplay = 91,
    kEfRecordChoice = 92,
    kEfReplayBecomesPlay = 93,
    kEfSceneSeenValue = 94,
    kEfAllSeen = 100,
    kEfAllSeen2 = 101,
    kEfIris2 = 110,     // 110-113: as 80-83
    kEfFastIris = 114,  // 114-117: shapes 0-3 at the fast speed
    kEfNothing = 120,
    kEfDecoration = 200,
    kEfDecorationOffsetX = 201,
    kEfDecorationOffsetY = 202,
    kEfDecorationScale = 203,
    kEfDecorationAngle = 204,
};

// Matches the four case labels per iris group in RunScriptFunction, base through base+3, so each
// group's shapes run 0 to 3.
inline constexpr int32_t kEfIrisShapes = 4;
